/*
 * Takes the performance counter and the tick count from the monotonic clock, and sleeps for whole
 * milliseconds.
 */
#include "os/PerformanceCounter.h"

#include <ctime>

namespace vx::os {

namespace {
constexpr std::int64_t nanosecondsPerSecond = 1000000000;

std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * nanosecondsPerSecond + now.tv_nsec;
}
} // namespace

bool queryPerformanceCounter(std::int64_t& ticks) {
    ticks = monotonicNanoseconds();
    return true;
}

bool queryPerformanceFrequency(std::int64_t& ticksPerSecond) {
    ticksPerSecond = nanosecondsPerSecond;
    return true;
}

std::uint32_t tickCount() {
    // Wraps to 0 after 2^32 milliseconds, about 49.7 days.
    return static_cast<std::uint32_t>(monotonicNanoseconds() / 1000000);
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    timespec duration{static_cast<time_t>(milliseconds / 1000),
                      static_cast<long>(milliseconds % 1000) * 1000000L};
    // When a signal interrupts the sleep, nanosleep stores the time left in duration, so the next
    // round sleeps only the rest.
    while (::nanosleep(&duration, &duration) != 0) {
    }
}

} // namespace vx::os
