#pragma once
// The statuses of the USB layer: non-negative results are successes (often byte counts); these
// negative ones are the layer's own; any other negative value is the host's, passed through.

#include "core/sys/logger/Levels.h"

#include <cstdint>

namespace vx::sys::usb {

constexpr std::int32_t ResultInvalidArgument = -22;
constexpr std::int32_t ResultBufferTooSmall = -12;
constexpr std::int32_t ResultTimedOut = -138;
constexpr std::int32_t ResultFailed = -1; // busy, or the operation failed
constexpr std::int32_t ResultGone = -2;   // the device has left

// The level at which a failed operation is logged: one that failed because its device has left
// is none of ours (the bus logs the departure once), anything else is an error.
constexpr int failureLevel(std::int32_t result) {
    return result == ResultGone ? Logger::Debug : Logger::Error;
}

// Endpoint addresses with this bit are IN (device to host).
constexpr std::uint8_t EndpointIn = 0x80;
inline bool isInEndpoint(std::uint8_t endpoint) {
    return (endpoint & EndpointIn) != 0;
}

} // namespace vx::sys::usb
