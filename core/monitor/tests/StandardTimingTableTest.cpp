/*
 * Checks the built-in timing tables and the lookups into them. The first cases walk the rows and
 * test each against its own name and arithmetic, so a mistyped number shows up without a second
 * copy of the table. The later ones look timings up by VIC, HDMI VIC or index, including codes
 * that have no row.
 */
#include "core/monitor/timing/StandardTimingTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::sys {
namespace {

TEST(StandardTimingTable, CollectionsHaveTheirSizesAndEveryRowIsUsable) {
    EXPECT_EQ(standardTimingList().size(), 42u);
    EXPECT_EQ(vicTimings().size(), 47u);
    EXPECT_EQ(hdmiVicTimings().size(), 4u);
    EXPECT_EQ(standardTimingList().front().name, "640x480 @ 60Hz");
    EXPECT_EQ(standardTimingList().back().name, "2048x1152 @ 60Hz RB");
    for (const VideoTiming& timing : standardTimingList())
        EXPECT_TRUE(timing.isValid()) << timing.name;
    for (const auto& [vic, timing] : vicTimings())
        EXPECT_TRUE(timing.isValid()) << timing.name;
}

// The rate a row's name gives ("1920x1080 @ 59.94Hz VIC 16" -> 59.94).
double namedRate(const std::string& name) {
    // The offset 3 skips the separator, and stod stops at the "Hz". A name without a rate gives
    // 0.0, which the caller refuses.
    const std::size_t at = name.find(" @ ");
    return at == std::string::npos ? 0.0 : std::stod(name.substr(at + 3));
}

TEST(StandardTimingTable, EveryRowAddsUpAndItsClockGivesTheRateItIsNamedFor) {
    std::vector<VideoTiming> rows = standardTimingList();
    for (const auto& [vic, timing] : vicTimings())
        rows.push_back(timing);
    for (const auto& [vic, timing] : hdmiVicTimings())
        rows.push_back(timing);
    for (const VideoTiming& row : rows) {
        // The border counts twice because it lies on both sides of the active area.
        for (const VideoTiming::Axis* axis : {&row.horizontal, &row.vertical}) {
            EXPECT_EQ(axis->total, axis->active + 2 * axis->border + axis->syncWidth +
                                       axis->backPorch + axis->frontPorch)
                << row.name;
        }
        // Names carry the rate rounded or cut to whole hertz, or to hundredths (59.94): the
        // clock must give that rate to within one hertz, and to a hundredth where it says so.
        const double named = namedRate(row.name);
        ASSERT_GT(named, 0.0) << row.name;
        const double tolerance = named != static_cast<int>(named) ? 0.01 : 1.0;
        EXPECT_NEAR(row.exactRefreshRate(), named, tolerance) << row.name;
    }
}

// Codes 2 and 3 share the timing and the name "VIC 2,3", yet the result carries the code that was
// asked for.
TEST(StandardTimingTable, FindsVicTimingsByTheirFirstEntry) {
    struct Case {
        std::int32_t vic;
        const char* name;
        std::uint32_t clock;
    };
    const Case cases[] = {
        {1, "640x480 @ 60Hz VIC 1", 25200},        {2, "720x480 @ 60Hz VIC 2,3", 27027},
        {3, "720x480 @ 60Hz VIC 2,3", 27027},      {16, "1920x1080 @ 60Hz VIC 16", 148500},
        {48, "720x480 @ 120Hz VIC 48,49", 54054},  {56, "720x480 @ 239Hz VIC 56,57", 108000},
        {57, "720x480 @ 239Hz VIC 56,57", 108000}, {107, "3840x2160 @ 60Hz VIC 107", 594000},
    };
    for (const Case& c : cases) {
        const VideoTiming timing = VideoTiming::fromVic(c.vic);
        EXPECT_EQ(timing.name, c.name) << c.vic;
        EXPECT_EQ(timing.vic, c.vic);
        EXPECT_EQ(timing.pixelClock, c.clock) << c.vic;
    }
    // An unknown code, even a negative one, gives an empty timing with clock 0, so callers can
    // test the clock.
    for (std::int32_t missing : {0, 5, 60, 92, 108, 127, -1}) {
        const VideoTiming timing = VideoTiming::fromVic(missing);
        EXPECT_EQ(timing.pixelClock, 0u) << missing;
        EXPECT_EQ(timing.name, "") << missing;
    }
}

TEST(StandardTimingTable, FindsHdmiVicsAndEstablishedTimings) {
    bool found = false;
    VideoTiming hdmi3 = VideoTiming::fromHdmiVic(3, found);
    EXPECT_TRUE(found);
    EXPECT_EQ(hdmi3.name, "3840x2160 @ 24Hz HDMI VIC 3");
    EXPECT_EQ(hdmi3.vic, 0);
    // VIC 93 has the same axes and clock and is searched in ascending code order.
    EXPECT_EQ(hdmi3.standardId(), 93);
    // found is still true from the lookup above, so the check after this one proves that a miss
    // writes false to it.
    EXPECT_EQ(VideoTiming::fromHdmiVic(5, found).name, "");
    EXPECT_FALSE(found);

    EXPECT_EQ(establishedTiming(0).name, "640x480 @ 60Hz");
    EXPECT_EQ(establishedTiming(3).name, "640x480 @ 67Hz CVT Tweaked");
    // Index 18 is still valid and 19 is not. A bad index here gives a timing named "Invalid video
    // mode", unlike the VIC lookups, which leave the name empty.
    EXPECT_EQ(VideoTiming::standard(18).name, "1366x768 @ 60Hz CVT");
    EXPECT_EQ(VideoTiming::standard(19).name, "Invalid video mode");
    EXPECT_EQ(VideoTiming::standard(-1).name, "Invalid video mode");
}

} // namespace
} // namespace vx::sys
