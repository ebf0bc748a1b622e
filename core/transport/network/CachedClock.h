#pragma once
// A clock read once per poll of the link: every tracker sees the same time within one poll,
// which also makes the link's protocol run deterministically under a test clock.
#include "core/sys/time/Clock.h"

namespace vx::nazo::vx3::transport {

class CachedClock : public sys::Clock {
public:
    explicit CachedClock(const sys::Clock& source) : source_(source), cached_(source.now()) {}

    void refresh() { cached_ = source_.now(); }

    std::int64_t now() const override { return cached_; }
    void sleep(std::int32_t milliseconds) const override { source_.sleep(milliseconds); }
    std::int64_t secondsToTicks(double seconds) const override {
        return source_.secondsToTicks(seconds);
    }
    std::int64_t millisecondsToTicks(std::int32_t milliseconds) const override {
        return source_.millisecondsToTicks(milliseconds);
    }
    std::int64_t microsecondsToTicks(std::int64_t microseconds) const override {
        return source_.microsecondsToTicks(microseconds);
    }
    double ticksToSeconds(std::int64_t ticks) const override {
        return source_.ticksToSeconds(ticks);
    }
    std::int64_t ticksToMilliseconds(std::int64_t ticks) const override {
        return source_.ticksToMilliseconds(ticks);
    }
    std::int64_t ticksToMicroseconds(std::int64_t ticks) const override {
        return source_.ticksToMicroseconds(ticks);
    }

private:
    const sys::Clock& source_;
    std::int64_t cached_;
};

} // namespace vx::nazo::vx3::transport
