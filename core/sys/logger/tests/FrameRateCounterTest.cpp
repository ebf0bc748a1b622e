/*
 * Checks when the frame counter reports and what number it gives, with time under the test's
 * control. A test advances a tick source, calls onFrame, and reads the texts that a recording
 * writer left in a vector of the test's own. Other checks cover a disabled counter and the stored
 * setting that enables one.
 */
#include "core/sys/logger/FrameRateCounter.h"
#include "core/sys/logger/Levels.h"

#include "core/sys/settings/PersistTree.h"

#include "os/Testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::sys::Logger {
namespace {

// A counter of one million ticks a second that moves only when the test says so.
class SteppedTicks : public TickSource {
public:
    bool counterFrequency(std::int64_t& ticksPerSecond) const override {
        ticksPerSecond = 1000000;
        return true;
    }
    std::int64_t counter() const override { return ticks; }
    std::uint32_t milliseconds() const override { return static_cast<std::uint32_t>(ticks / 1000); }
    void sleep(std::int32_t) const override {}

    std::int64_t ticks = 5000000;
};

// Keeps only a reference, because the counter takes ownership of the writer. The vector must be
// declared before the counter so that it outlives it.
class RecordingWriter : public OutputWriter {
public:
    explicit RecordingWriter(std::vector<std::pair<std::string, int>>& texts) : texts_(texts) {}
    void write(const std::string& text, int level) override { texts_.emplace_back(text, level); }

private:
    std::vector<std::pair<std::string, int>>& texts_;
};

// Each report averages the rates of the ten-frame spans so far, not all frames over all time: the
// second is (25 + 50) / 2 = 37.50, where 20 frames in 0.6 s would give 33.33. The third is (25 +
// 50 + 50) / 3 = 41.67.
TEST(FrameRateCounter, ReportsEveryTenthFrameTheAverageOfTheRates) {
    SteppedTicks ticks;
    const StopWatchClock clock(ticks);
    std::vector<std::pair<std::string, int>> texts;
    FrameRateCounter counter(std::make_unique<RecordingWriter>(texts), true, clock);

    // Ten frames in 0.4 s (25 frames a second), then ten in 0.2 s (50 a second), then ten more
    // in 0.2 s.
    for (const std::int64_t step : {40000, 20000, 20000}) {
        for (int frame = 0; frame < 10; ++frame) {
            ticks.ticks += step;
            counter.onFrame();
        }
    }
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], (std::pair<std::string, int>{"FPS:25.00", Info}));
    EXPECT_EQ(texts[1].first, "FPS:37.50");
    EXPECT_EQ(texts[2].first, "FPS:41.67");
}

TEST(FrameRateCounter, DisabledCounterNeverReports) {
    std::vector<std::pair<std::string, int>> texts;
    FrameRateCounter counter(std::make_unique<RecordingWriter>(texts), false);
    for (int frame = 0; frame < 100; ++frame)
        counter.onFrame();
    EXPECT_TRUE(texts.empty());
}

TEST(FrameRateCounter, ShowFpsIsReadFromTheMachineOnly) {
    if (!os::testing::unsupportedReason().empty())
        GTEST_SKIP() << os::testing::unsupportedReason();
    const os::testing::ScopedSystemRoot root;
    EXPECT_FALSE(FrameRateCounter::readShowFps());
    EXPECT_FALSE(createFrameRateCounter()->enabled());

    PersistValues on;
    on.setText("showFPS", "yes");
    // The value in the user's tree must not switch the counter on; the same value in the machine's
    // tree does.
    PersistTree("Core").write(on, PersistUser);
    EXPECT_FALSE(FrameRateCounter::readShowFps());
    PersistTree("Core").write(on, PersistMachine);
    EXPECT_TRUE(FrameRateCounter::readShowFps());
    EXPECT_TRUE(createFrameRateCounter()->enabled());
}

} // namespace
} // namespace vx::sys::Logger
