#pragma once
// An open handle on one present device, with the handle notification that makes the system ask
// before it removes the device. Closing it (destruction) unregisters the notification, then
// closes the handle.

#include "core/platform/pnp/PnPOsCalls.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/object/Guid.h"

#include <string>

namespace vx::sys::win32 {

class QueryRemoveItem : public Logger::Logged {
public:
    QueryRemoveItem(const std::string& path, const GUID& interfaceGuid,
                    const RegisterNotification& registerNotification, const OpenDevice& openDevice);
    ~QueryRemoveItem() override;

    const std::string& path() const { return path_; }
    // Null when the device could not be opened.
    os::Handle handle() const { return handle_.get(); }

private:
    std::string path_;
    DeviceHandle handle_;
    NotificationRegistration registration_;
};

} // namespace vx::sys::win32
