/*
 * Wraps the system's notification and device-opening calls in owning handles, and turns a failed
 * registration into an empty one plus an error code.
 */
#include "core/platform/pnp/PnPOsCalls.h"

#include "os/DeviceInfo.h"
#include "os/Error.h"

namespace vx::sys::win32 {

void CloseDeviceNotification::operator()(os::devices::NotificationHandle notification) const {
    // A unique_ptr skips its deleter for null but not for the invalid-handle value, which is
    // caught here.
    if (os::devices::isValidNotification(notification)) {
        os::devices::unregisterDeviceNotification(notification);
    }
}

NotificationRegistration OSCalls::registerNotification(const void* filter) const {
    return NotificationRegistration(
        os::devices::registerDeviceNotification(recipient_, filter, flags_));
}

NotificationRegistration registerOrEmpty(const RegisterNotification& registerNotification,
                                         const void* filter, std::uint32_t& error) {
    error = 0;
    NotificationRegistration registration = registerNotification(filter);
    if (!os::devices::isValidNotification(registration.get())) {
        // Read straight after the failed call, before another system call can replace the error
        // code.
        error = os::lastError();
        registration.reset();
    }
    return registration;
}

DeviceHandle OSCalls::openDevice(const std::string& path) const {
    return DeviceHandle(os::devices::openDevice(path, false, false));
}

} // namespace vx::sys::win32
