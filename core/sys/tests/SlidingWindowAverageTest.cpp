/*
 * Feeds samples into a fixed-size window and checks the sum, count and average it reports while
 * filling, once full and when empty.
 */
#include "core/sys/time/SlidingWindowAverage.h"

#include <gtest/gtest.h>

namespace vx::nazo {
namespace {

TEST(SlidingWindowAverage, KeepsTheSumOfTheLastNSamples) {
    struct Step {
        int sample;
        int sum;
        std::size_t count;
        int average;
    };
    // The rows build on each other, since one window takes them all in order. The fourth sample
    // pushes out the first: 9 + 10 - 6 = 13, and 13 / 3 gives 4.
    const Step steps[] = {
        {6, 6, 1, 6},     {-2, 4, 2, 2}, {5, 9, 3, 3}, {10, 13, 3, 4}, // replaces 6
        {-20, -5, 3, -1}, // replaces -2; integer division truncates toward zero
        {1, -9, 3, -3},   // replaces 5
        {0, -19, 3, -6},  // replaces 10: the position has wrapped
    };
    SlidingWindowAverage<int, 3> window;
    for (const Step& step : steps) {
        window.add(step.sample);
        EXPECT_EQ(window.sum(), step.sum) << step.sample;
        EXPECT_EQ(window.count(), step.count) << step.sample;
        EXPECT_EQ(window.average(), step.average) << step.sample;
    }
}

TEST(SlidingWindowAverage, EmptyWindowAveragesZero) {
    // With no samples the average must be zero, not a division by a zero count.
    EXPECT_EQ((SlidingWindowAverage<float, 10>().average()), 0.0f);
    EXPECT_EQ((SlidingWindowAverage<std::uint32_t, 30>().count()), 0u);
}

TEST(SlidingWindowAverage, FloatWindowOfTenAveragesTheLastTenRates) {
    SlidingWindowAverage<float, 10> window;
    window.add(25.0f);
    EXPECT_FLOAT_EQ(window.average(), 25.0f);
    // Ten more samples push out the 25, so the sum is 600 and not 625.
    for (int i = 0; i < 10; ++i)
        window.add(60.0f);
    EXPECT_EQ(window.count(), 10u);
    EXPECT_FLOAT_EQ(window.sum(), 600.0f);
}

} // namespace
} // namespace vx::nazo
