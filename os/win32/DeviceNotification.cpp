/*
 * Registers and unregisters for device notifications; filters arrive in this layer's own
 * structures and are passed on by a plain cast.
 */
#include "os/DeviceNotification.h"

#include <windows.h>

#include <dbt.h>

namespace vx::os::devices {

// Since filters are not converted field by field, a difference in size has to stop the build.
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == sizeof(BroadcastDeviceInterface));
static_assert(sizeof(DEV_BROADCAST_HANDLE) == sizeof(BroadcastHandle));

NotificationHandle registerDeviceNotification(void* recipient, const void* filter,
                                              std::uint32_t flags) {
    return static_cast<NotificationHandle>(
        RegisterDeviceNotificationW(recipient, const_cast<void*>(filter), flags));
}

bool unregisterDeviceNotification(NotificationHandle notification) {
    return UnregisterDeviceNotification(notification) != FALSE;
}

} // namespace vx::os::devices
