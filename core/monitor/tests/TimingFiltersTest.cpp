#include "core/monitor/timing/TimingFilters.h"
#include "core/sys/tests/ChildProgram.h"
#include "os/Registry.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

namespace reg = os::registry;

// Seeds the modelled system's version and counts, in a fresh process, what the filter keeps.
class OldWindowsFilterTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!os::testing::unsupportedReason().empty())
            GTEST_SKIP() << os::testing::unsupportedReason();
    }

    void setSystem(const std::string& build, const std::string& currentVersion) {
        reg::Key key = nullptr;
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                                 reg::KeyAllAccess, false, key),
                  0u);
        reg::deleteValue(key, "CurrentMajorVersionNumber");
        reg::deleteValue(key, "CurrentMinorVersionNumber");
        setText(key, "CurrentBuildNumber", build);
        setText(key, "CurrentVersion", currentVersion);
        reg::closeKey(key);
        ASSERT_EQ(reg::createKey(reg::hiveKey(reg::Hive::LocalMachine),
                                 "SYSTEM\\CurrentControlSet\\Control\\ProductOptions",
                                 reg::KeyAllAccess, false, key),
                  0u);
        setText(key, "ProductType", "WinNT");
        reg::closeKey(key);
    }

    std::uint32_t timingsKept() {
        return test::exitCodeOf(test::siblingProgram("core_monitor_timing_filter_child"),
                                {root_.path()});
    }

private:
    static void setText(reg::Key key, const char* name, const std::string& text) {
        reg::setValue(key, name, reg::RegSz, text.c_str(),
                      static_cast<std::uint32_t>(text.size() + 1));
    }

    os::testing::ScopedSystemRoot root_;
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
    timings = {{1920, 1080, 60}, VideoTiming(), {1280, 720, 60}};
    ASSERT_TRUE(timings[0].isValid());
    EXPECT_EQ(findFirstInvalidTiming(timings.begin(), timings.end(), owner), timings.begin() + 1);
}

} // namespace
} // namespace vx::sys
