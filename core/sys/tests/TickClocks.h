/*
 * Two partial Clock classes supply the conversions in both directions; a test's clock derives from
 * the one with the unit it wants and adds the rest. They hold no state. Integer conversions to a
 * coarser unit drop the remainder, so a round trip can lose time.
 */
#pragma once
// The tick conversions of test clocks whose ticks are milliseconds or microseconds; each test's
// clock says when it moves and what a sleep does.

#include "core/sys/time/Clock.h"

#include <cstdint>

namespace vx::sys::test {

// Anything finer than a millisecond is lost: 1999 microseconds become 1 tick, which converts back
// to 1000.
class MillisecondTicks : public Clock {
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

class MicrosecondTicks : public Clock {
public:
    std::int64_t secondsToTicks(double seconds) const override {
        return static_cast<std::int64_t>(seconds * 1e6);
    }
    // The long long factor widens before multiplying; 3000000 ms would overflow 32 bits as
    // microseconds.
    std::int64_t millisecondsToTicks(std::int32_t ms) const override { return ms * 1000LL; }
    std::int64_t microsecondsToTicks(std::int64_t us) const override { return us; }
    double ticksToSeconds(std::int64_t ticks) const override { return ticks / 1e6; }
    // Truncates: 1999 ticks are 1 ms.
    std::int64_t ticksToMilliseconds(std::int64_t ticks) const override { return ticks / 1000; }
    std::int64_t ticksToMicroseconds(std::int64_t ticks) const override { return ticks; }
};

} // namespace vx::sys::test
