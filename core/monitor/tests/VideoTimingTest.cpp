/*
 * Pins down how a video timing is built, checked, compared and printed. Most tests fetch a known
 * row by name from the standard or the VIC table, change one field of the copy and look at what
 * the change does. Others build timings from a mode, a CVT request or detailed totals, and so also
 * fix the numbers of the CVT calculation. Clocks are in kHz throughout, and names are compared
 * exactly, blanks included.
 */
#include "core/monitor/timing/VideoTiming.h"

#include "core/monitor/timing/StandardTimingTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace vx::sys {
namespace {

// Looks through the standard list first and then the VIC table. An unknown name records a failure
// without ending the test, and the caller goes on with an invalid timing.
VideoTiming tableRow(const std::string& name) {
    for (const VideoTiming& timing : standardTimingList())
        if (timing.name == name)
            return timing;
    for (const auto& [vic, timing] : vicTimings())
        if (timing.name == name)
            return timing;
    ADD_FAILURE() << "no row " << name;
    return VideoTiming();
}

TEST(VideoTiming, RefreshRoundsNarrowTimingsUpFromPointEightTwo) {
    struct Case {
        std::uint32_t hTotal, vTotal, clock;
        std::int32_t refresh;
    };
    // The rate is the clock divided by both totals. 25175 kHz over 800 x 525 gives 59.94, which
    // becomes 60, while 108000 kHz over 858 x 525 gives 239.76, whose fraction is below 0.82, and
    // stays 239. A zero clock or total gives 0.
    const Case cases[] = {
        {800, 525, 25175, 60},    {858, 525, 27000, 60},   {858, 525, 54000, 120},
        {858, 525, 108000, 239},  {858, 525, 108108, 240}, {1650, 750, 74176, 60},
        {2200, 1125, 148352, 60}, {992, 500, 29500, 59},   {800, 525, 0, 0},
        {0, 525, 25175, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(refreshRateOf(c.hTotal, c.vTotal, c.clock), c.refresh)
            << c.hTotal << "x" << c.vTotal << " at " << c.clock;
    // The literal on the left lies two representable doubles above 0.18, so the two cannot be
    // exchanged in an exact comparison.
    EXPECT_EQ(0.18000000000000005, std::nextafter(std::nextafter(0.18, 1.0), 1.0));
}

TEST(VideoTiming, ValidityChecksClockAxesAndVic) {
    VideoTiming timing = tableRow("1024x768 @ 60Hz");
    ASSERT_TRUE(timing.isValid());
    VideoTiming changed = timing;
    // The clock has to be above 10000 kHz; the limit itself is already invalid.
    changed.pixelClock = 10000;
    EXPECT_FALSE(changed.isValid());
    changed.pixelClock = 10001;
    EXPECT_TRUE(changed.isValid());
    changed = timing;
    changed.vic = 128;
    EXPECT_FALSE(changed.isValid());
    changed.vic = 127;
    EXPECT_TRUE(changed.isValid());
    changed = timing;
    changed.horizontal.frontPorch += 1; // sum one above the total
    EXPECT_FALSE(changed.isValid());
    changed = timing;
    changed.vertical.border = changed.vertical.total;
    EXPECT_FALSE(changed.isValid());
    changed = timing;
    // A sum below the total is accepted, so dropping the vertical front porch leaves the timing
    // valid.
    changed.vertical.frontPorch = 0;
    EXPECT_TRUE(changed.isValid());
    changed.vertical.frontPorch = -1; // the sum fits, but sync would start inside the picture
    EXPECT_FALSE(changed.isValid());

    // A default-built timing carries a name that says it is invalid, whereas clear() leaves the
    // name empty.
    const VideoTiming invalid;
    EXPECT_FALSE(invalid.isValid());
    EXPECT_EQ(invalid.refreshRate(), 0);
    EXPECT_EQ(invalid.name, "Invalid video mode");
    VideoTiming cleared = timing;
    cleared.clear();
    EXPECT_EQ(cleared.name, "");
    EXPECT_EQ(cleared.pixelClock, 0u);
}

TEST(VideoTiming, ForModeSearchesTheTableThenCvt) {
    VideoTiming target;
    EXPECT_TRUE(VideoTiming::forMode(target, 1024, 768, 60));
    EXPECT_EQ(target.name, "1024x768 @ 60Hz");

    EXPECT_TRUE(VideoTiming::forMode(target, 1440, 900, 60));
    // The two blanks before CVT are where RB stands in the name of a reduced-blanking timing.
    EXPECT_EQ(target.name, "1440x900 @ 60Hz  CVT");
    EXPECT_EQ(VideoTiming(1440, 900, 60).name, "1440x900 @ 60Hz  CVT");

    // CVT computes 992 x 500 at 29500 kHz, which rounds to 59 Hz.
    EXPECT_FALSE(VideoTiming::forMode(target, 800, 480, 60));
    EXPECT_EQ(target.horizontal.total, 992);
    EXPECT_EQ(target.vertical.total, 500);
    EXPECT_EQ(target.pixelClock, 29500u);
    // Unlike forMode, which leaves the near miss in its target, the constructor gives an empty
    // timing when the rate does not match.
    const VideoTiming none(800, 480, 60);
    EXPECT_EQ(none.pixelClock, 0u);
    EXPECT_EQ(none.name, "");

    EXPECT_EQ(VideoTiming(1920, 1080, 60).vic, 16);
    EXPECT_EQ(VideoTiming(1366, 768, 60).name, "1366x768 @ 60Hz CVT");
}

TEST(VideoTiming, QueriesOfClockAndLineRate) {
    VideoTiming timing = tableRow("1280x1024 @ 60Hz");
    EXPECT_EQ(timing.horizontalFrequency(), 64);
    EXPECT_DOUBLE_EQ(timing.pixelClockMHz(), 108.0);
    // The single-link limit of 165 MHz is inclusive.
    timing.pixelClock = 165000;
    EXPECT_TRUE(timing.withinSingleLinkClock());
    timing.pixelClock = 165001;
    EXPECT_FALSE(timing.withinSingleLinkClock());
    timing.pixelClock = 74176;
    // Clocks are rounded to the nearest 10 kHz: 74176 goes up to 74180 and 74174 down to 74170.
    EXPECT_EQ(timing.roundedPixelClock(), 74180);
    timing.pixelClock = 74174;
    EXPECT_EQ(timing.roundedPixelClock(), 74170);
    EXPECT_EQ(tableRow("1280x1024 @ 60Hz").toDisplayMode(24), (DisplayMode{1280, 1024, 24, 60}));
}

TEST(VideoTiming, StandardIdMatchesAxesAndRoundedClock) {
    VideoTiming timing = tableRow("720x480 @ 59.94Hz VIC 2,3");
    // With the VIC cleared, the number has to be found from the axes and the clock. This row
    // stands for VIC 2 and 3, and the lower one is returned.
    timing.vic = 0;
    EXPECT_EQ(timing.standardId(), 2);
    VideoTiming hd = tableRow("1920x1080 @ 59.94Hz VIC 16");
    hd.vic = 0;
    EXPECT_EQ(hd.standardId(), 16);
    hd.pixelClock = 148356; // rounds to 148360, no row
    EXPECT_EQ(hd.standardId(), 0);
    // A VIC that is set is returned as it is, although the clock still matches no row.
    hd.vic = 34;
    EXPECT_EQ(hd.standardId(), 34);
}

TEST(VideoTiming, OrdersBySizeThenVicAtEqualRateThenClock) {
    const VideoTiming vic4 = tableRow("1280x720 @ 60Hz VIC 4");
    VideoTiming cvt = VideoTiming::fromCvt({1280, 720, 60, 1}); // lower clock, no VIC
    ASSERT_EQ(cvt.refreshRate(), 60);
    ASSERT_LT(cvt.pixelClock, vic4.pixelClock);
    EXPECT_TRUE(vic4 < cvt);
    EXPECT_FALSE(cvt < vic4);

    const VideoTiming at50 = tableRow("1280x720 @ 50Hz VIC 19");
    VideoTiming at50NoVic = at50;
    at50NoVic.vic = 0;
    EXPECT_TRUE(at50 < at50NoVic);
    // Different rates at equal clocks: the horizontal axes decide (total 1650 before 1980).
    EXPECT_TRUE(vic4 < at50);
    EXPECT_TRUE(tableRow("1024x768 @ 60Hz") < vic4);

    // Five entries become three: the repeated VIC 4 row goes, and the renamed 50 Hz timing without
    // a VIC equals the VIC 19 row. Neither name nor VIC keeps timings apart here, and the one with
    // the VIC survives because it sorts first.
    VideoTimings list = {at50NoVic, cvt, vic4, at50, vic4};
    list.front().name = "renamed";
    VideoTimingList::sortUnique(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "1280x720 @ 60Hz VIC 4");
    EXPECT_EQ(list[1].name, "1280x720 @ 60Hz RB CVT");
    EXPECT_EQ(list[2].name, "1280x720 @ 50Hz VIC 19");

    // Sync polarity does count as a difference, so both timings stay.
    VideoTiming flipped = vic4;
    flipped.horizontal.syncNegative = 1;
    VideoTimings polarity = {vic4, flipped};
    VideoTimingList::sortUnique(polarity);
    EXPECT_EQ(polarity.size(), 2u);
}

TEST(VideoTiming, FromDetailedTakesBordersAndPorchesFromTheTable) {
    // The 48 pixels after the sync are split into a border of 8 and a back porch of 40. The front
    // porch is what is left less the other border: 800 - 640 - 96 - 48 - 8 = 8. Vertically, 525 -
    // 480 - 2 - 33 - 8 = 2.
    const VideoTiming timing =
        VideoTiming::fromDetailed(800, 640, 96, 48, 1, 525, 480, 2, 33, 1, 25175);
    EXPECT_EQ(timing.horizontal.border, 8);
    EXPECT_EQ(timing.horizontal.backPorch, 40);
    EXPECT_EQ(timing.horizontal.frontPorch, 8);
    EXPECT_EQ(timing.vertical.border, 8);
    EXPECT_EQ(timing.vertical.backPorch, 25);
    EXPECT_EQ(timing.vertical.frontPorch, 2);
    EXPECT_EQ(timing.name, "640x480 @60 from Nazo status");

    const VideoTiming other =
        VideoTiming::fromDetailed(2200, 1920, 44, 148, 0, 1125, 1080, 5, 36, 0, 148500);
    EXPECT_EQ(other.horizontal.frontPorch, 88); // from the table row
    EXPECT_EQ(other.vic, 16);
    // No table row matches, so the front porch is the plain remainder: 1000 - 900 - 50 - 60 = -10.
    // The parts exceed the total, and the timing is invalid.
    const VideoTiming unknown =
        VideoTiming::fromDetailed(1000, 900, 50, 60, 0, 600, 580, 5, 20, 0, 36000);
    EXPECT_EQ(unknown.horizontal.frontPorch, -10);
    EXPECT_FALSE(unknown.isValid());
    EXPECT_EQ(unknown.vertical.frontPorch, -5);
    EXPECT_EQ(VideoTiming::fromDetailed(1000, 900, 50, 60, 0, 600, 580, 5, 20, 0, 0).name,
              "900x580 @0 from Nazo status");
}

TEST(VideoTiming, FlagsClassifyVicsByPictureAspect) {
    struct Case {
        std::int32_t vic;
        std::uint8_t flags;
    };
    // Each case has bit 0x08; 0x10 is added for 4:3 VICs such as 1 and 0x20 for 16:9 ones such as
    // 16. Numbers such as 60, 93 or -4 get neither.
    const Case cases[] = {{0, 0x08},  {1, 0x18},  {3, 0x28},  {16, 0x28}, {17, 0x18},
                          {58, 0x18}, {59, 0x28}, {60, 0x08}, {93, 0x08}, {-4, 0x08}};
    for (const Case& c : cases)
        EXPECT_EQ(videoTimingFlags(c.vic), c.flags) << c.vic;
}

TEST(VideoTiming, TextFormsFollowTheStream) {
    const VideoTiming vga = tableRow("640x480 @ 60Hz VIC 1");
    std::ostringstream text;
    text << vga;
    EXPECT_EQ(text.str(),
              "800 640 0 96 48 16 NEG, 525 480 0 2 33 10 NEG, 25.2MHz, 31.5KHz, 60Hz, Traditional");
    std::ostringstream fixed;
    // Precision and notation set on the caller's stream reach the clock and rates, while the axis
    // numbers stay whole.
    fixed.precision(3);
    fixed << std::fixed << vga;
    EXPECT_EQ(fixed.str(), "800 640 0 96 48 16 NEG, 525 480 0 2 33 10 NEG, 25.200MHz, 31.500KHz, "
                           "60.000Hz, Traditional");
    VideoTiming negative = vga;
    // The front porch is printed as an unsigned 16-bit number, so -2 shows as 65536 - 2.
    negative.horizontal.frontPorch = -2;
    std::ostringstream wrapped;
    wrapped << negative.horizontal;
    EXPECT_EQ(wrapped.str(), "800 640 0 96 48 65534 NEG");

    const VideoTiming reduced = VideoTiming::fromCvt({1920, 1080, 60, 1});
    EXPECT_EQ(reduced.shortText().substr(0, 10), "1920x1080@");
    EXPECT_EQ(reduced.shortText().substr(reduced.shortText().size() - 3), " RB");
    EXPECT_EQ(VideoTimingList::toString({vga, vga}), "640x480@60, 640x480@60");
}

} // namespace
} // namespace vx::sys
