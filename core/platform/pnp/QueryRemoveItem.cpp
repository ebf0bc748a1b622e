/*
 * Opens a device and registers for notifications on that handle, both in the constructor. Either
 * step may fail without an exception: the object then exists with a null handle or an empty
 * registration, and keeps its path so that it can still be found and dropped.
 */
#include "core/platform/pnp/QueryRemoveItem.h"

#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/pnp/BroadcastBlocks.h"
#include "core/sys/errors/Exceptions.h"

namespace vx::sys::win32 {

QueryRemoveItem::QueryRemoveItem(const std::string& path, const GUID& interfaceGuid,
                                 const RegisterNotification& registerNotification,
                                 const OpenDevice& openDevice)
    : Logger::Logged("QueryRemoveItem", path), path_(path) {
    VX_LOG(Logger::Info) << "holding " << path << " of " << interfaceGuid
                         << " open for removal queries";
    handle_ = openDevice(path);
    if (!os::isValidHandle(handle_.get())) {
        // Turns the invalid-handle value into null, the one value callers of handle() need to
        // test.
        handle_.reset();
        VX_LOG(Logger::Debug) << "could not open " << path << "; its removal will not be asked";
        return;
    }
    const auto filter = handleFilter(handle_.get());
    std::uint32_t error = 0;
    registration_ = registerOrEmpty(registerNotification, &filter, error);
    if (!registration_)
        VX_LOG(Logger::Error) << "registering the removal queries of " << path
                              << " failed: " << describeSystemError(error);
}

QueryRemoveItem::~QueryRemoveItem() {
    // The notification was registered on this handle, so it must go while the handle is still
    // open.
    registration_.reset();
    handle_.reset();
}

} // namespace vx::sys::win32
