/*
 * Reads time from one source and converts it by a rate fixed at construction. That rate also
 * decides which counter now reads: the millisecond count at 1000 ticks a second, the
 * high-resolution counter at any other rate. Readings and conversions therefore use the same unit.
 */
#include "core/sys/time/StopWatchClock.h"

#include "os/PerformanceCounter.h"

namespace vx::sys {

namespace {
constexpr std::int64_t millisecondRate = 1000;

class PlatformTickSource : public TickSource {
public:
    bool counterFrequency(std::int64_t& ticksPerSecond) const override {
        return os::queryPerformanceFrequency(ticksPerSecond);
    }
    std::int64_t counter() const override {
        std::int64_t ticks = 0;
        os::queryPerformanceCounter(ticks);
        return ticks;
    }
    std::uint32_t milliseconds() const override { return os::tickCount(); }
    void sleep(std::int32_t milliseconds) const override {
        // Converted as it stands, -1 would become 4294967295 milliseconds; a negative time sleeps
        // for 0 instead.
        os::sleepMilliseconds(milliseconds < 0 ? 0u : static_cast<std::uint32_t>(milliseconds));
    }
};

std::int64_t rateOf(const TickSource& source) {
    std::int64_t frequency = 0;
    if (!source.counterFrequency(frequency) || frequency < millisecondRate)
        return millisecondRate;
    return frequency;
}
} // namespace

const TickSource& platformTickSource() {
    static const PlatformTickSource source;
    return source;
}

// millisecondTicks_ is computed from ticksPerSecond_, which must therefore stay declared before it
// in the class.
StopWatchClock::StopWatchClock(const TickSource& source)
    : source_(source), ticksPerSecond_(rateOf(source)),
      millisecondTicks_(ticksPerSecond_ == millisecondRate) {}

const StopWatchClock& StopWatchClock::instance() {
    static const StopWatchClock clock;
    return clock;
}

std::int64_t StopWatchClock::now() const {
    // The count is unsigned, so ticks in this mode lie between 0 and 4294967295.
    if (millisecondTicks_)
        return static_cast<std::int64_t>(source_.milliseconds());
    return source_.counter();
}

void StopWatchClock::sleep(std::int32_t milliseconds) const {
    source_.sleep(milliseconds);
}

std::int64_t StopWatchClock::secondsToTicks(double seconds) const {
    return static_cast<std::int64_t>(static_cast<double>(ticksPerSecond_) * seconds);
}

std::int64_t StopWatchClock::millisecondsToTicks(std::int32_t milliseconds) const {
    // At 10000000 ticks a second, 15 ms gives 150000000 / 1000 = 150000 ticks.
    return static_cast<std::int64_t>(milliseconds) * ticksPerSecond_ / 1000;
}

// Whole seconds and the rest are scaled apart: with a nanosecond counter the plain product
// passes 64 bits after two and a half hours.
std::int64_t StopWatchClock::microsecondsToTicks(std::int64_t microseconds) const {
    return microseconds / 1000000 * ticksPerSecond_ +
           microseconds % 1000000 * ticksPerSecond_ / 1000000;
}

double StopWatchClock::ticksToSeconds(std::int64_t ticks) const {
    return static_cast<double>(ticks) / static_cast<double>(ticksPerSecond_);
}

std::int64_t StopWatchClock::ticksToMilliseconds(std::int64_t ticks) const {
    // Split like microsecondsToTicks, so that only the rest below one second is multiplied before
    // its division. At 3000000 ticks a second, 7500000 ticks give 2 * 1000 for the whole seconds
    // and 1500000 * 1000 / 3000000 = 500 for the rest, together 2500.
    return ticks / ticksPerSecond_ * 1000 + ticks % ticksPerSecond_ * 1000 / ticksPerSecond_;
}

std::int64_t StopWatchClock::ticksToMicroseconds(std::int64_t ticks) const {
    return ticks / ticksPerSecond_ * 1000000 + ticks % ticksPerSecond_ * 1000000 / ticksPerSecond_;
}

} // namespace vx::sys
