#pragma once
// A clock that moves only when told to: one tick per microsecond.
#include "core/sys/time/Clock.h"

#include <atomic>

namespace vx::nazo::vx3::transport::test {

class ManualClock : public sys::Clock {
public:
    std::int64_t now() const override { return now_.load(); }
    void sleep(std::int32_t milliseconds) const override { advance(milliseconds * 1000LL); }
    std::int64_t secondsToTicks(double seconds) const override {
        return static_cast<std::int64_t>(seconds * 1e6);
    }
    std::int64_t millisecondsToTicks(std::int32_t milliseconds) const override {
        return milliseconds * 1000LL;
    }
    std::int64_t microsecondsToTicks(std::int64_t microseconds) const override {
        return microseconds;
    }
    double ticksToSeconds(std::int64_t ticks) const override { return ticks / 1e6; }
    std::int64_t ticksToMilliseconds(std::int64_t ticks) const override { return ticks / 1000; }
    std::int64_t ticksToMicroseconds(std::int64_t ticks) const override { return ticks; }

    void advance(std::int64_t microseconds) const { now_ += microseconds; }
    void set(std::int64_t microseconds) const { now_ = microseconds; }

private:
    // Mutable through a const clock: the code under test holds it as const.
    mutable std::atomic<std::int64_t> now_{1000000};
};

} // namespace vx::nazo::vx3::transport::test
