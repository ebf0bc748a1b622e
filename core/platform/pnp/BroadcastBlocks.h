#pragma once
// The broadcast blocks of device-change notifications: building the filters a manager
// registers, and reading the blocks the system delivers (checked against their own size).

#include "core/sys/object/Guid.h"
#include "os/DeviceNotification.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx::sys::win32 {

// The 32-byte device-interface filter for a class, with an empty name.
os::devices::BroadcastDeviceInterface interfaceFilter(const GUID& interfaceGuid);
// The 56-byte handle filter for an opened device.
os::devices::BroadcastHandle handleFilter(os::Handle device);

// The device type of a block, or nothing when there is no block or its size cannot hold one.
std::optional<std::uint32_t> broadcastType(const void* block);

struct InterfaceEvent {
    GUID interfaceGuid;
    // The low byte of each UTF-16 unit, a-z upper-cased.
    std::string path;
};
// A device-interface block's class and path; nothing for any other or a malformed block.
std::optional<InterfaceEvent> readInterfaceBlock(const void* block);
// A handle block's device handle; nothing for any other or a malformed block.
std::optional<os::Handle> readHandleBlock(const void* block);

} // namespace vx::sys::win32
