#pragma once
// The tick conversions of a test clock whose ticks are milliseconds; each test's clock says when
// it moves.

#include "core/sys/time/Clock.h"

#include <cstdint>

namespace vx::nazo::vx3::device::test {

class MillisecondClock : public sys::Clock {
public:
    std::int64_t secondsToTicks(double seconds) const override {
        return static_cast<std::int64_t>(seconds * 1000);
    }
    std::int64_t millisecondsToTicks(std::int32_t ms) const override { return ms; }
    std::int64_t microsecondsToTicks(std::int64_t us) const override { return us / 1000; }
    double ticksToSeconds(std::int64_t ticks) const override {
        return static_cast<double>(ticks) / 1000;
    }
    std::int64_t ticksToMilliseconds(std::int64_t ticks) const override { return ticks; }
    std::int64_t ticksToMicroseconds(std::int64_t ticks) const override { return ticks * 1000; }
};

} // namespace vx::nazo::vx3::device::test
