#pragma once
// The device-interface class of the adapters' display function.

#include "core/sys/object/Guid.h"

namespace vx::sys::usb {

inline constexpr GUID deviceInterfaceGuid = {
    0xB4E2A684, 0x1F70, 0x4A2D, {0x81, 0x87, 0x7D, 0x82, 0x54, 0xF3, 0xFA, 0x8E}};

} // namespace vx::sys::usb
