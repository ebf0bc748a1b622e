/*
 * Looks up the path of a device interface once, at construction, and opens a handle on that path
 * when asked.
 */
#include "core/platform/devinfo/InterfaceInfo.h"

#include "core/platform/devinfo/GuidFunctions.h"

namespace vx::sys::win32::device {

namespace {
constexpr std::uint32_t interfaceInfoNoMoreItems = 259;
}

InterfaceInfo::InterfaceInfo(os::devices::DeviceSet set, const os::devices::DeviceRecord& record,
                             const GUID& interfaceGuid, std::uint32_t index)
    : Logger::Logged("InterfaceInfo") {
    // An empty DeviceInfo has a null set; the object then stays invalid and nothing is logged.
    if (set == nullptr) {
        return;
    }
    std::uint8_t bytes[16];
    guidToBytes(interfaceGuid, bytes);
    const std::uint32_t error =
        os::devices::deviceInterfacePath(set, record, bytes, index, devicePath_);
    if (error == 0) {
        failed_ = false;
        return;
    }
    devicePath_.clear();
    // Error 259, no more items, only means that the device has no interface at this index, so it
    // is not logged.
    if (error != interfaceInfoNoMoreItems) {
        VX_LOG(Logger::Error) << "reading interface " << index << " of class " << interfaceGuid
                              << " failed with error " << error;
    }
}

ScopedHandle InterfaceInfo::open(bool synchronous) const {
    os::Handle handle = os::devices::openDevice(devicePath_, true, !synchronous);
    // An invalid handle value is turned into null, so the ScopedHandle has nothing to close.
    return ScopedHandle(os::isValidHandle(handle) ? handle : nullptr);
}

} // namespace vx::sys::win32::device
