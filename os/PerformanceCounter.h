#pragma once
// The high-resolution performance counter, its frequency, the millisecond tick count and sleep.

#include <cstdint>

namespace vx::os {

// QueryPerformanceCounter / QueryPerformanceFrequency: false when the platform has no counter.
bool queryPerformanceCounter(std::int64_t& ticks);
bool queryPerformanceFrequency(std::int64_t& ticksPerSecond);

// Milliseconds since the system started, in 32 bits (wraps after about 49.7 days).
std::uint32_t tickCount();

// Suspends the calling thread for at least that many milliseconds.
void sleepMilliseconds(std::uint32_t milliseconds);

} // namespace vx::os
