#pragma once
// The clock over the platform's performance counter, shared by the whole process.

#include "core/sys/time/Clock.h"

#include <cstdint>

namespace vx::sys {

// Where a StopWatchClock reads time; tests give it their own counter.
class TickSource {
public:
    virtual ~TickSource() = default;
    // False when the platform has no high-resolution counter.
    virtual bool counterFrequency(std::int64_t& ticksPerSecond) const = 0;
    virtual std::int64_t counter() const = 0;
    // The 32-bit millisecond tick count.
    virtual std::uint32_t milliseconds() const = 0;
    virtual void sleep(std::int32_t milliseconds) const = 0;
};

// The platform's performance counter and tick count.
const TickSource& platformTickSource();

class StopWatchClock : public Clock {
public:
    // The rate is read once, here: the counter's frequency, or 1000 (ticks are then the 32-bit
    // millisecond count) when the platform reports none or less than 1000 a second.
    explicit StopWatchClock(const TickSource& source = platformTickSource());

    // The process-wide clock, created on first use.
    static const StopWatchClock& instance();

    std::int64_t ticksPerSecond() const { return ticksPerSecond_; }

    std::int64_t now() const override;
    void sleep(std::int32_t milliseconds) const override;
    std::int64_t secondsToTicks(double seconds) const override;
    std::int64_t millisecondsToTicks(std::int32_t milliseconds) const override;
    std::int64_t microsecondsToTicks(std::int64_t microseconds) const override;
    double ticksToSeconds(std::int64_t ticks) const override;
    std::int64_t ticksToMilliseconds(std::int64_t ticks) const override;
    std::int64_t ticksToMicroseconds(std::int64_t ticks) const override;

private:
    const TickSource& source_;
    std::int64_t ticksPerSecond_;
    bool millisecondTicks_;
};

} // namespace vx::sys
