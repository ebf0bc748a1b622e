#include "os/PerformanceCounter.h"

#include <windows.h>

namespace vx::os {

bool queryPerformanceCounter(std::int64_t& ticks) {
    LARGE_INTEGER value;
    if (::QueryPerformanceCounter(&value) == 0)
        return false;
    ticks = value.QuadPart;
    return true;
}

bool queryPerformanceFrequency(std::int64_t& ticksPerSecond) {
    LARGE_INTEGER value;
    if (::QueryPerformanceFrequency(&value) == 0)
        return false;
    ticksPerSecond = value.QuadPart;
    return true;
}

std::uint32_t tickCount() {
    return ::GetTickCount();
}

// Sleep may wake up to one timer period early; callers rely on waiting at least the time asked,
// so the rest is slept again against the performance counter.
void sleepMilliseconds(std::uint32_t milliseconds) {
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    if (milliseconds == 0 || ::QueryPerformanceFrequency(&frequency) == 0 ||
        ::QueryPerformanceCounter(&start) == 0) {
        ::Sleep(milliseconds);
        return;
    }
    const std::int64_t wanted = static_cast<std::int64_t>(milliseconds) * frequency.QuadPart;
    std::uint32_t next = milliseconds;
    for (;;) {
        ::Sleep(next);
        LARGE_INTEGER now;
        ::QueryPerformanceCounter(&now);
        const std::int64_t sleptScaled = (now.QuadPart - start.QuadPart) * 1000;
        if (sleptScaled >= wanted)
            return;
        next = static_cast<std::uint32_t>((wanted - sleptScaled) / frequency.QuadPart) + 1;
    }
}

} // namespace vx::os
