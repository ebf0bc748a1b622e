/*
 * Checks that a 25 ms sleep spans at least 25 ms on the performance counter.
 */
#include "os/PerformanceCounter.h"

#include <gtest/gtest.h>

namespace vx::os {
namespace {

TEST(PerformanceCounter, SleepLastsAtLeastTheTimeAskedOnTheCounter) {
    std::int64_t frequency = 0;
    ASSERT_TRUE(queryPerformanceFrequency(frequency));
    ASSERT_GT(frequency, 0);
    std::int64_t before = 0;
    std::int64_t after = 0;
    ASSERT_TRUE(queryPerformanceCounter(before));
    sleepMilliseconds(25);
    ASSERT_TRUE(queryPerformanceCounter(after));
    // Multiplied out to avoid a rounding division: at 10,000,000 ticks a second, 250,000 ticks or
    // more must pass.
    EXPECT_GE((after - before) * 1000, 25 * frequency);
}

} // namespace
} // namespace vx::os
