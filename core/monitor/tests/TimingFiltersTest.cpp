/*
 * Checks two timing helpers: the filter for old Windows systems and the search for the first
 * invalid timing. The filter test seeds a system version, runs a child process on it and takes the
 * child's result as the number of timings kept. The search test works on a hand-made list in this
 * process.
 */
#include "core/monitor/timing/TimingFilters.h"
#include "core/sys/tests/ModelledSystemFixture.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

// Seeds the modelled system's version and counts, in a fresh process, what the filter keeps.
class OldWindowsFilterTest : public test::ModelledSystemTest {
protected:
    void setSystem(const std::string& build, const std::string& currentVersion) {
        ModelledSystemTest::setSystem(std::nullopt, std::nullopt, build, currentVersion, "WinNT");
    }
    std::uint32_t timingsKept() { return childOnThisSystem("core_monitor_timing_filter_child"); }
};

TEST_F(OldWindowsFilterTest, VistaLosesTimingsWiderThan3839AndWindows7KeepsThem) {
    setSystem("6002", "6.0");
    EXPECT_EQ(timingsKept(), 1u);
    setSystem("7601", "6.1");
    EXPECT_EQ(timingsKept(), 2u);
}

TEST(TimingChecks, FirstInvalidTimingEndsTheWalk) {
    const Logger::Logged owner("TimingCheckTest");
    std::vector<VideoTiming> timings;
    EXPECT_EQ(findFirstInvalidTiming(timings.begin(), timings.end(), owner), timings.end());
    // The valid third timing shows that the walk stops at index 1 and does not go on.
    timings = {{1920, 1080, 60}, VideoTiming(), {1280, 720, 60}};
    ASSERT_TRUE(timings[0].isValid());
    EXPECT_EQ(findFirstInvalidTiming(timings.begin(), timings.end(), owner), timings.begin() + 1);
}

} // namespace
} // namespace vx::sys
