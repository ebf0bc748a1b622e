#pragma once
// Device-change notifications: registrations for the arrivals and removals of a device-interface
// class, or for the removal queries of one opened device, delivered as WM_DEVICECHANGE to a
// window (or to a service's control handler), with the broadcast blocks laid out as the system
// lays them out.

#include "os/Handle.h"

#include <cstddef>
#include <cstdint>

namespace vx::os::devices {

struct NotificationObject;
using NotificationHandle = NotificationObject*;

// Neither null nor the invalid-handle value.
inline bool isValidNotification(NotificationHandle notification) {
    return notification != nullptr &&
           notification != reinterpret_cast<NotificationHandle>(~std::uintptr_t(0));
}

enum : std::uint32_t {
    NotifyWindowHandle = 0,
    NotifyServiceHandle = 1,
};

// The event types of WM_DEVICECHANGE's wParam.
enum : std::uint32_t {
    DbtDeviceArrival = 0x8000,
    DbtDeviceQueryRemove = 0x8001,
    DbtDeviceQueryRemoveFailed = 0x8002,
    DbtDeviceRemovePending = 0x8003,
    DbtDeviceRemoveComplete = 0x8004,
};

enum : std::uint32_t {
    DbtDevtypVolume = 2,
    DbtDevtypDeviceInterface = 5,
    DbtDevtypHandle = 6,
};

// What a window answers to refuse a removal query.
constexpr std::intptr_t BroadcastQueryDeny = 0x424D5144;

struct BroadcastHeader {
    std::uint32_t size;
    std::uint32_t deviceType;
    std::uint32_t reserved;
};

struct BroadcastDeviceInterface {
    std::uint32_t size;
    std::uint32_t deviceType;
    std::uint32_t reserved;
    std::uint8_t classGuid[16];
    // UTF-16 device path, zero-terminated, continuing past the end of the structure.
    char16_t name[1];
};
static_assert(sizeof(BroadcastDeviceInterface) == 32);
static_assert(offsetof(BroadcastDeviceInterface, name) == 28);

struct BroadcastHandle {
    std::uint32_t size;
    std::uint32_t deviceType;
    std::uint32_t reserved;
    Handle handle;
    NotificationHandle notification;
    std::uint8_t eventGuid[16];
    std::int32_t nameOffset;
    std::uint8_t data[1];
};
static_assert(sizeof(void*) != 8 || sizeof(BroadcastHandle) == 56);

// RegisterDeviceNotificationW for a window or a service status handle; null with lastError.
NotificationHandle registerDeviceNotification(void* recipient, const void* filter,
                                              std::uint32_t flags);
bool unregisterDeviceNotification(NotificationHandle notification);

} // namespace vx::os::devices
