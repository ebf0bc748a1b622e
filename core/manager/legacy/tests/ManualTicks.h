#pragma once
// A clock whose ticks are milliseconds and that moves only when told.

#include "core/sys/time/Clock.h"

namespace vx::nazo::test {

class ManualTicks : public sys::Clock {
public:
    std::int64_t now() const override { return now_; }
    void sleep(std::int32_t milliseconds) const override { now_ += milliseconds; }
    std::int64_t secondsToTicks(double seconds) const override {
        return static_cast<std::int64_t>(seconds * 1000);
    }
    std::int64_t millisecondsToTicks(std::int32_t milliseconds) const override {
        return milliseconds;
    }
    std::int64_t microsecondsToTicks(std::int64_t microseconds) const override {
        return microseconds / 1000;
    }
    double ticksToSeconds(std::int64_t ticks) const override {
        return static_cast<double>(ticks) / 1000;
    }
    std::int64_t ticksToMilliseconds(std::int64_t ticks) const override { return ticks; }
    std::int64_t ticksToMicroseconds(std::int64_t ticks) const override { return ticks * 1000; }
    void advance(std::int64_t milliseconds) { now_ += milliseconds; }

private:
    mutable std::int64_t now_ = 0;
};

} // namespace vx::nazo::test
