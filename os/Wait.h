#pragma once
// Waits on waitable kernel objects: events and threads (and whatever other facilities make
// waitable), alone or up to 64 together.

#include "os/Handle.h"

#include <cstdint>

namespace vx::os {

constexpr std::uint32_t Infinite = 0xFFFFFFFF;
constexpr std::uint32_t MaximumWaitObjects = 64;

constexpr std::uint32_t WaitObject0 = 0;
constexpr std::uint32_t WaitTimeout = 0x102;
constexpr std::uint32_t WaitFailed = 0xFFFFFFFF;

// WaitForSingleObject: WaitObject0 when the object was signalled (an automatic event is reset by
// it), WaitTimeout when the milliseconds ran out (Infinite waits for ever, 0 only tests),
// WaitFailed with lastError() otherwise.
std::uint32_t waitForSingleObject(Handle object, std::uint32_t milliseconds);

// WaitForMultipleObjects for any one of count objects (1 to 64): WaitObject0 + the index of the
// signalled object, the lowest index when several are; only that one is consumed. WaitTimeout or
// WaitFailed as above; more than 64 objects or none fail with lastError() 87.
std::uint32_t waitForMultipleObjects(std::uint32_t count, const Handle* objects,
                                     std::uint32_t milliseconds);

} // namespace vx::os
