#pragma once
// Time in signed 64-bit ticks of a counter, and conversions to and from it.

#include <cstdint>

namespace vx::sys {

// The clock a component reads. Integer conversions multiply first, then divide, truncating
// toward zero; convert differences of ticks, not absolute counts, to stay far from overflow.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t now() const = 0;
    virtual void sleep(std::int32_t milliseconds) const = 0;
    virtual std::int64_t secondsToTicks(double seconds) const = 0;
    virtual std::int64_t millisecondsToTicks(std::int32_t milliseconds) const = 0;
    virtual std::int64_t microsecondsToTicks(std::int64_t microseconds) const = 0;
    virtual double ticksToSeconds(std::int64_t ticks) const = 0;
    virtual std::int64_t ticksToMilliseconds(std::int64_t ticks) const = 0;
    virtual std::int64_t ticksToMicroseconds(std::int64_t ticks) const = 0;
};

} // namespace vx::sys
