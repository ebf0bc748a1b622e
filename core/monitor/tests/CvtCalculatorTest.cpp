/*
 * Checks the CVT calculation at three levels: the raw numbers from cvtTiming(), the VideoTiming
 * that buildCvtTiming() and fromCvt() make of such requests, and the step-by-step text that
 * cvtCalculate() writes to a stream. The raw rows give sync positions and totals, while a
 * VideoTiming holds porches, a clock in kHz, polarities and a name. A built timing whose rounded
 * refresh misses the request is refused. buildCvtTiming() then leaves the numbers in its target,
 * but fromCvt() returns an empty timing.
 */
#include "core/monitor/timing/CvtCalculator.h"

#include "core/monitor/timing/VideoTiming.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::sys {
namespace {

TEST(CvtCalculator, ComputesTheKnownTimings) {
    struct Case {
        std::int32_t width, height, refresh, reduced;
        std::int32_t hActive, hSyncStart, hSyncEnd, hTotal;
        // Vertical sync starts 3 lines after the active area in each row, and its width follows
        // the aspect ratio: 1088 - 1083 = 5 lines for 16:9, 909 - 903 = 6 for 16:10.
        std::int32_t vSyncStart, vSyncEnd, vTotal;
        // The clocks are multiples of 0.25 MHz, which a double holds exactly. For the first row,
        // 173.00 MHz / (2576 x 1120) gives 59.96 Hz.
        double clockMHz;
    };
    const Case cases[] = {
        {1920, 1080, 60, 0, 1920, 2048, 2248, 2576, 1083, 1088, 1120, 173.00},
        {1920, 1080, 60, 1, 1920, 1968, 2000, 2080, 1083, 1088, 1111, 138.50},
        {1440, 900, 60, 0, 1440, 1520, 1672, 1904, 903, 909, 934, 106.50},
        {1440, 900, 60, 1, 1440, 1488, 1520, 1600, 903, 909, 926, 88.75},
        // Rounded down to 1360, which is 16:9 of 768 lines.
        {1366, 768, 60, 0, 1360, 1432, 1568, 1776, 771, 776, 798, 84.75},
    };
    for (const Case& c : cases) {
        CvtResult r;
        ASSERT_TRUE(cvtTiming(c.width, c.height, c.refresh, 0, c.reduced, 0, &r));
        // The active width has a column of its own because it may differ from the requested width;
        // the height is compared with the request itself.
        EXPECT_EQ(r.hActive, c.hActive) << c.width << "x" << c.height << " rb " << c.reduced;
        EXPECT_EQ(r.hSyncStart, c.hSyncStart) << c.width << "x" << c.height;
        EXPECT_EQ(r.hSyncEnd, c.hSyncEnd) << c.width << "x" << c.height;
        EXPECT_EQ(r.hTotal, c.hTotal) << c.width << "x" << c.height;
        EXPECT_EQ(r.vActive, c.height);
        EXPECT_EQ(r.vSyncStart, c.vSyncStart) << c.width << "x" << c.height;
        EXPECT_EQ(r.vSyncEnd, c.vSyncEnd) << c.width << "x" << c.height;
        EXPECT_EQ(r.vTotal, c.vTotal) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(r.pixelClockMHz, c.clockMHz) << c.width << "x" << c.height;
    }
    // A null result pointer makes the call return false, even for a size that succeeds above.
    EXPECT_FALSE(cvtTiming(1920, 1080, 60, 0, 0, 0, nullptr));
}

TEST(CvtCalculator, BuildsTimingsWithPolarityNameAndRefreshCheck) {
    VideoTiming standard;
    ASSERT_TRUE(buildCvtTiming(standard, {1920, 1080, 60, 0}));
    // Sync polarity tells the two blanking kinds apart: standard blanking has negative horizontal
    // and positive vertical sync, reduced blanking the reverse.
    EXPECT_EQ(standard.horizontal.syncNegative, 1);
    EXPECT_EQ(standard.vertical.syncNegative, 0);
    EXPECT_EQ(standard.pixelClock, 173000u);
    // Porches follow from the raw positions: 2576 - 2248 = 328 behind the sync and 2048 - 1920 =
    // 128 before it.
    EXPECT_EQ(standard.horizontal.backPorch, 328);
    EXPECT_EQ(standard.horizontal.frontPorch, 128);
    EXPECT_EQ(standard.vertical.backPorch, 32);
    // The two spaces before CVT are part of the name: the place where RB goes is left empty, not
    // closed up.
    EXPECT_EQ(standard.name, "1920x1080 @ 60Hz  CVT");
    EXPECT_TRUE(standard.isValid());
    EXPECT_FALSE(standard.isReducedBlanking());

    VideoTiming reduced;
    ASSERT_TRUE(buildCvtTiming(reduced, {1920, 1080, 60, 1}));
    EXPECT_EQ(reduced.horizontal.syncNegative, 0);
    EXPECT_EQ(reduced.vertical.syncNegative, 1);
    EXPECT_EQ(reduced.name, "1920x1080 @ 60Hz RB CVT");
    EXPECT_TRUE(reduced.isReducedBlanking());

    // 23.75 MHz on 800 x 500 rounds to 59 Hz; the target keeps what was built.
    VideoTiming vga;
    EXPECT_FALSE(buildCvtTiming(vga, {640, 480, 60, 0}));
    EXPECT_EQ(vga.pixelClock, 23750u);
    EXPECT_EQ(vga.horizontal.total, 800);
    EXPECT_EQ(vga.vertical.total, 500);
    // The same object is built again, so these values show that a refused build still overwrites
    // the target. Here 23.5 MHz on 800 x 494 gives 59.46 Hz, which also rounds to 59.
    EXPECT_FALSE(buildCvtTiming(vga, {640, 480, 60, 1}));
    EXPECT_EQ(vga.pixelClock, 23500u);
    EXPECT_EQ(vga.vertical.total, 494);

    // The clock of 0 and the empty name show that the refused numbers do not reach the caller this
    // way.
    const VideoTiming failed = VideoTiming::fromCvt({640, 480, 60, 0});
    EXPECT_EQ(failed.pixelClock, 0u);
    EXPECT_EQ(failed.name, "");
}

// Sizes and rates reach the calculation from settings texts; none of them may lead to an
// undefined conversion (the sanitizer build checks that), and none gives a usable timing.
TEST(CvtCalculator, SurvivesSettingsValuesOutsideAnySensibleRange) {
    const CvtRequest requests[] = {
        {1024, 768, 0, 0}, {1024, 768, 0, 1},   {1024, 0, 60, 0},
        {0, 0, 0, 0},      {1024, 768, -60, 0}, {-8, -8, -60, 1},
    };
    for (const CvtRequest& request : requests)
        EXPECT_FALSE(VideoTiming::fromCvt(request).isValid())
            << request.width << "x" << request.height << "@" << request.refresh;
    // The results of these two calls are not checked; the point is that the conversions stay
    // defined at both ends of the 32-bit range. The minimum is written as -2147483647 - 1 because
    // the literal 2147483648 does not fit in a 32-bit int.
    VideoTiming extreme;
    buildCvtTiming(extreme, {2147483647, 2147483647, 2147483647, 0});
    buildCvtTiming(extreme, {-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, 1});
}

TEST(CvtCalculator, TracesEveryStep) {
    std::ostringstream trace;
    cvtCalculate(1920, 1080, 60, 0, 0, 0, &trace);
    const std::string text = trace.str();
    // rfind() with position 0 can match at the start of the text only, so this is a "starts with"
    // test and fixes the first four lines, column widths included.
    EXPECT_EQ(text.rfind(" 1: [V FIELD RATE RQD]         :       60.000000\n"
                         " 2: [H PIXELS RND]             :     1920.000000\n"
                         " 2.5: [ASPECT_RATIO]           :       16:9\n"
                         " 2.5: [V SYNC]                 :        5.000000\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("15: [ACT PIXEL FREQ]           :      173.000000\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("23: [V FRONT PORCH]            :        3.000000\n"), std::string::npos)
        << text;
}

} // namespace
} // namespace vx::sys
