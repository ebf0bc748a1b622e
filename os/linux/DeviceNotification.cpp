/*
 * Turns a caller's filter structure into a stored registration, for an interface class or for one
 * handle, and removes it again. The registration's address serves as its handle, so the entry must
 * stay in modelNotifications until it is unregistered. The filter is checked before the lock is
 * taken, and a refused one leaves the list unchanged.
 */
#include "os/DeviceNotification.h"

#include "os/Error.h"
#include "os/linux/DeviceModel.h"

#include <algorithm>
#include <cstring>

namespace vx::os::devices {

using namespace linux_backend;

NotificationHandle registerDeviceNotification(void* recipient, const void* filter,
                                              std::uint32_t flags) {
    BroadcastHeader header{};
    if (recipient == nullptr || filter == nullptr) {
        setLastError(87);
        return nullptr;
    }
    // The common header is copied first, so its type and size can be checked before the longer
    // structure behind it is read.
    std::memcpy(&header, filter, sizeof header);
    auto notification = std::make_shared<ModelNotification>();
    notification->recipient = recipient;
    notification->flags = flags;
    // The size has to reach only as far as the name member, so a filter without a name is
    // accepted.
    if (header.deviceType == DbtDevtypDeviceInterface &&
        header.size >= offsetof(BroadcastDeviceInterface, name)) {
        notification->forInterface = true;
        std::memcpy(notification->classGuid,
                    static_cast<const std::uint8_t*>(filter) +
                        offsetof(BroadcastDeviceInterface, classGuid),
                    16);
    } else if (header.deviceType == DbtDevtypHandle &&
               header.size >= offsetof(BroadcastHandle, notification)) {
        std::memcpy(&notification->handle,
                    static_cast<const std::uint8_t*>(filter) + offsetof(BroadcastHandle, handle),
                    sizeof(Handle));
    } else {
        setLastError(13);
        return nullptr;
    }
    std::lock_guard guard(deviceModelLock());
    modelNotifications().push_back(notification);
    return reinterpret_cast<NotificationHandle>(notification.get());
}

bool unregisterDeviceNotification(NotificationHandle handle) {
    std::lock_guard guard(deviceModelLock());
    auto& all = modelNotifications();
    // Compares addresses only, so a stale or unknown handle is not dereferenced and ends in error
    // 6.
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto& n) {
        return reinterpret_cast<NotificationHandle>(n.get()) == handle;
    });
    if (found == all.end()) {
        setLastError(6);
        return false;
    }
    all.erase(found);
    return true;
}

} // namespace vx::os::devices
