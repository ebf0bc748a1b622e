#pragma once
// The error codes of the system errors that the streams raise.

#include <cstdint>

namespace vx::sys::streamerrors {

// A send or receive failed.
inline constexpr std::int32_t TransferFailed = 7;
// A socket could not be made, an address resolved or a connection started.
inline constexpr std::int32_t SetupFailed = 8;

} // namespace vx::sys::streamerrors
