/*
 * Tests the tick conversions and the stopwatch on a hand-driven counter, so that the expected
 * values are exact and no test has to wait. ManualTicks is handed to a StopWatchClock, which is
 * handed to a StopWatch; a test then moves the public counters and reads the result at the far
 * end. Only the last test uses the process-wide clock, and it checks no more than a minimum rate
 * and that time does not run backwards.
 */
#include "core/sys/time/StopWatch.h"
#include "core/sys/time/StopWatchClock.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

// A counter that moves only when the test moves it.
class ManualTicks : public TickSource {
public:
    explicit ManualTicks(std::int64_t frequency, bool hasCounter = true)
        : frequency_(frequency), hasCounter_(hasCounter) {}

    bool counterFrequency(std::int64_t& ticksPerSecond) const override {
        ticksPerSecond = frequency_;
        return hasCounter_;
    }
    std::int64_t counter() const override { return counter_; }
    std::uint32_t milliseconds() const override { return milliseconds_; }
    void sleep(std::int32_t milliseconds) const override { slept_ += milliseconds; }

    std::int64_t counter_ = 0;
    std::uint32_t milliseconds_ = 0;
    // Mutable because sleep() is const in the interface; it adds up the requested time instead of
    // waiting.
    mutable std::int32_t slept_ = 0;

private:
    std::int64_t frequency_;
    bool hasCounter_;
};

TEST(StopWatchClock, ConvertsAtTheCounterRate) {
    const ManualTicks ticks(10000000);
    const StopWatchClock clock(ticks);
    EXPECT_EQ(clock.ticksPerSecond(), 10000000);
    EXPECT_EQ(clock.secondsToTicks(0.5), 5000000);
    EXPECT_EQ(clock.millisecondsToTicks(-5), -50000);
    EXPECT_EQ(clock.microsecondsToTicks(3), 30);
    // 29999 ticks at 10 MHz are 2.9999 ms. The result is cut towards zero, so the negative count
    // below gives -2 and not -3.
    EXPECT_EQ(clock.ticksToMilliseconds(29999), 2);
    EXPECT_EQ(clock.ticksToMilliseconds(-29999), -2);
    EXPECT_EQ(clock.ticksToMicroseconds(15), 1);
    EXPECT_DOUBLE_EQ(clock.ticksToSeconds(25000000), 2.5);
}

// A nanosecond counter (Linux) passes 2^63 / 10^6 ticks after two and a half hours of uptime.
TEST(StopWatchClock, ConvertsANanosecondCounterLongAfterStart) {
    const ManualTicks ticks(1000000000);
    const StopWatchClock clock(ticks);
    // Ten days are about 8.64e14 ticks. Multiplying that by 10^6 before dividing would give
    // 8.64e20, far above the 64-bit limit of about 9.22e18.
    const std::int64_t tenDays = 864000LL * 1000000000LL + 123456789;
    EXPECT_EQ(clock.ticksToMicroseconds(tenDays), 864000LL * 1000000LL + 123456);
    EXPECT_EQ(clock.ticksToMilliseconds(tenDays), 864000LL * 1000LL + 123);
    EXPECT_EQ(clock.microsecondsToTicks(864000LL * 1000000LL + 7), 864000LL * 1000000000LL + 7000);
}

TEST(StopWatchClock, FallsBackToTheMillisecondTickCount) {
    struct Case {
        std::int64_t frequency;
        bool hasCounter;
    };
    // A counter of 1000 ticks per second or fewer is passed over just like a missing one.
    for (const Case c : {Case{999, true}, Case{1000, true}, Case{10000000, false}}) {
        ManualTicks ticks(c.frequency, c.hasCounter);
        const StopWatchClock clock(ticks);
        EXPECT_EQ(clock.ticksPerSecond(), 1000);
        ticks.counter_ = 123456;
        // Close to the 32-bit wrap and with the top bit set: a sign extension would make now()
        // negative.
        ticks.milliseconds_ = 0xFFFFFFF0u;
        EXPECT_EQ(clock.now(), 0xFFFFFFF0LL) << "the 32-bit count, zero-extended";
        EXPECT_EQ(clock.ticksToMilliseconds(777), 777);
    }
}

TEST(StopWatch, MeasuresOnAnInjectedCounter) {
    ManualTicks ticks(1000000);
    const StopWatchClock clock(ticks);

    StopWatch idle(0, clock);
    ticks.counter_ = 5000000;
    EXPECT_EQ(idle.elapsedMs(), 0) << "not started";

    StopWatch watch(1, clock);
    ticks.counter_ += 2500;
    // 2500 ticks at 1 MHz are 2.5 ms, cut to 2.
    EXPECT_EQ(watch.elapsedMs(), 2);
    watch.start(); // already running: keeps the first start
    ticks.counter_ += 1000;
    // 3500 ticks since the first start; had start() begun anew, this would be 1.
    EXPECT_EQ(watch.elapsedMs(), 3);
    watch.restart();
    ticks.counter_ += 4000;
    EXPECT_EQ(watch.elapsedMs(), 4);

    clock.sleep(7);
    EXPECT_EQ(ticks.slept_, 7);
}

TEST(StopWatchClock, ProcessClockMovesForward) {
    const StopWatchClock& clock = StopWatchClock::instance();
    EXPECT_EQ(&clock, &StopWatchClock::instance());
    EXPECT_GE(clock.ticksPerSecond(), 1000);
    const std::int64_t first = clock.now();
    EXPECT_GE(clock.now(), first);
}

} // namespace
} // namespace vx::sys
