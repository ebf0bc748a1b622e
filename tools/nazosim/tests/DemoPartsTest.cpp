// The demonstration's own parts: the monitors of its adapter, and the contact sheet of what the
// displays showed.
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/SampleEdid.h"
#include "tools/nazosim/demo/ContactSheet.h"
#include "tools/nazosim/demo/TimelinePicture.h"

#include "core/monitor/edid/Edid.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace vx::nazosim {

// Each size must give one EDID block of 128 bytes with a good checksum, a preferred timing of that
// size at about 60 Hz, and the name in a descriptor of its own.
TEST(MonitorEdid, PrefersTheNativeSizeAndNamesTheMonitor) {
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{1920, 1080}, {3840, 2160}, {1280, 1024}}) {
        MonitorModel model;
        model.name = "Vextrel Studio";
        model.width = width;
        model.height = height;
        const std::vector<std::uint8_t> edid = monitorEdid(model);
        ASSERT_EQ(edid.size(), 128u);
        // The bytes of an EDID block add up to a multiple of 256. The start value 0u makes the sum
        // an unsigned int, so it does not wrap at a byte before the remainder is taken.
        EXPECT_EQ(std::accumulate(edid.begin(), edid.end(), 0u) % 256, 0u);
        // The first detailed timing starts at byte 54. A size is split in it: the low eight bits
        // in a byte of its own, the high four in the upper half of a shared byte. 1920 is 0x780,
        // so d[2] is 0x80 and the upper half of d[4] is 7.
        const std::uint8_t* d = edid.data() + 54;
        EXPECT_EQ(d[2] | ((d[4] >> 4) << 8), width);
        EXPECT_EQ(d[5] | ((d[7] >> 4) << 8), height);
        // 60 Hz from the clock and the totals.
        const double clock = (d[0] | (d[1] << 8)) * 1e4;
        // The lower halves of the shared bytes hold the high bits of the blanking, and active plus
        // blanking is the total. The clock counts in units of 10 kHz: 148.5 MHz over 2200 x 1125,
        // for instance, is 60 Hz.
        const double total = double(width + (d[3] | ((d[4] & 15) << 8))) *
                             double(height + (d[6] | ((d[7] & 15) << 8)));
        EXPECT_NEAR(clock / total, 60.0, 0.1);
        // The name is cut to the 13 characters a descriptor holds.
        EXPECT_EQ(std::string(edid.begin() + 95, edid.begin() + 108), "Vextrel Studi");
    }
    const AdapterDescription demo = demoAdapterDescription(2560, 1440);
    ASSERT_EQ(demo.outputs.size(), 2u);
    for (const OutputDescription& output : demo.outputs) {
        EXPECT_EQ(output.presence, 3);
        // Byte 56 is d[2] of the timing above, the low byte of the width; 2560 is 0xA00, so it is
        // 0 here.
        EXPECT_EQ(output.edid[56], 2560 & 0xFF);
    }
    EXPECT_NE(demo.outputs[0].edid, demo.outputs[1].edid);
}

// A monitor that announces a timing it then rules out by its own range limits has every
// driver warn about it at each plug.
TEST(MonitorEdid, AnnouncesOnlyTimingsItsRangeLimitsAccept) {
    for (const auto& [width, height] :
         std::vector<std::pair<int, int>>{{1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}}) {
        MonitorModel model;
        model.width = width;
        model.height = height;
        const std::vector<std::uint8_t> edid = monitorEdid(model);
        const sys::Edid parsed(edid.data(), edid.size());
        // Counts the slots in use among the eight standard timings, two bytes each from byte 38. A
        // slot with 0x01 in both bytes is empty, so one differing byte is enough to count it.
        int announced = 0;
        for (std::size_t i = 0; i < 8; ++i)
            announced += edid[38 + 2 * i] != 0x01 || edid[39 + 2 * i] != 0x01;
        // The parser's list must be as long as the count of used slots; a timing it leaves out
        // makes the list shorter and fails the size named in the message.
        EXPECT_EQ(sys::Edid::standardTimings(parsed.bytes()).size(),
                  static_cast<std::size_t>(announced))
            << width << "x" << height;
    }
}

TEST(ContactSheet, SetsEachPresentedFrameBesideWhatItsDisplayShowed) {
    host::DisplayOutcome first;
    // Each picture is filled with a single value, so one sample tells which picture lies at a
    // place: 200 and 50 are presented frames, 10 is a shown one.
    first.presented = {640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 200)};
    first.shown = {640, 480, std::vector<std::uint8_t>(640 * 480 * 3, 10)};
    first.shownKnown = true;
    host::DisplayOutcome second;
    // Twice the largest width: scaled by two.
    second.presented = {1920, 4, std::vector<std::uint8_t>(1920 * 4 * 3, 50)};
    const host::ShownPicture sheet = contactSheet({first, second});
    // Two halves of the widest scaled picture, 1920 / 2 = 960, with 8 pixels around and between
    // them: 1944.
    EXPECT_EQ(sheet.width, 8 + 2 * (960 + 8));
    // The second row is only 4 / 2 = 2 pixels high, as rows take the height of their own pictures:
    // 506 in all.
    EXPECT_EQ(sheet.height, 8 + 480 + 8 + 2 + 8);
    // Reads the first component only, which is enough because the fills are the same in all three.
    const auto at = [&](int x, int y) {
        return sheet.rgb[(static_cast<std::size_t>(y) * sheet.width + x) * 3];
    };
    EXPECT_EQ(at(8, 8), 200);
    // The shown picture starts 8 pixels after its own presented frame, at x = 656, and not where
    // the wider second row has its right half.
    EXPECT_EQ(at(8 + 640 + 8, 8), 10);
    EXPECT_EQ(at(8, 8 + 480 + 8), 50);
    // A display that showed nothing leaves its half grey.
    EXPECT_EQ(at(8 + 960 + 8 + 4, 8 + 480 + 8), 96);
}

TEST(TimelinePicture, ItsLatencyScaleHoldsTheRunsWorstSlice) {
    // A scale holds its own limit: 50 ms stays on 50, while 51 moves up to 100. Past the largest
    // scale the result stays at 5000.
    const std::pair<double, double> cases[] = {{0, 50},    {20, 50},   {50, 50},     {51, 100},
                                               {150, 200}, {480, 500}, {1999, 2000}, {9000, 5000}};
    for (const auto& [worst, scale] : cases) {
        host::Timeline timeline;
        timeline.sliceSeconds = 0.25;
        host::DisplayTimeline display;
        display.slices.assign(3, host::TimelineSlice{60, 10, 10, 15});
        // Only the middle slice carries the value under test, so a scale taken from the first or
        // the last slice alone would fail.
        display.slices[1].worstLatencyMs = worst;
        timeline.displays = {display};
        EXPECT_EQ(latencyScaleMs(timeline), scale) << worst;
    }
}

TEST(TimelinePicture, DrawsEachDisplaysRateAndLatencyWithTheUnplugAndTheReplug) {
    host::Timeline timeline;
    timeline.sliceSeconds = 0.25;
    // With slices of a quarter second, 1.0 s is the start of slice 4 and 1.5 s the start of slice
    // 6, which leaves slices 4 and 5 for the time without adapters.
    timeline.unplugs = {1.0};
    timeline.replugs = {1.5};
    host::DisplayTimeline display;
    display.slices.assign(8, host::TimelineSlice{60, 1000, 2000, 15});
    display.slices[4] = display.slices[5] = host::TimelineSlice{};
    // Past the largest scale, 5 s.
    display.slices[6].worstLatencyMs = 9000;
    // Both displays have the same slices, so the same points can be checked in each band, one band
    // height apart.
    timeline.displays = {display, display};
    timeline.displays[1].slot = 1;
    const host::ShownPicture picture = timelinePicture(timeline, 60);

    // Eight slices of 120 pixels; two bands of a rate and a latency plot.
    using namespace timeline_picture;
    EXPECT_EQ(picture.width, 960 + 2 * Margin);
    EXPECT_EQ(picture.height, Margin + 2 * (2 * PlotHeight + 3 * Margin));
    const auto at = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * picture.width + x) * 3;
        return std::array<int, 3>{picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]};
    };
    const int rateBottom = Margin + PlotHeight;
    const int latencyTop = rateBottom + Margin;
    const int latencyBottom = latencyTop + PlotHeight;
    // The distance from one band to the next: the two plots, the margin between them, and two
    // margins before the next rate plot.
    const int secondBand = 2 * PlotHeight + 3 * Margin;
    for (const int band : {0, secondBand}) {
        SCOPED_TRACE(band);
        // Bars stand on the bottom of their plot, so a point two rows above it is inside the bar,
        // and one just below the top is background.
        EXPECT_EQ(at(20, band + rateBottom - 2), (std::array<int, 3>{80, 160, 255})) << "rate";
        EXPECT_EQ(at(20, band + Margin + 2), (std::array<int, 3>{16, 16, 16}))
            << "above 75 frames a second";
        // 1 s and 2 s of 5 s: 16 and 32 pixels of 80.
        EXPECT_EQ(at(20, band + latencyBottom - 15), (std::array<int, 3>{250, 230, 60}))
            << "median";
        // 17 rows up is just past the median's 16 and still within the worst's 32; 33 rows up is
        // past both and must be background.
        EXPECT_EQ(at(20, band + latencyBottom - 17), (std::array<int, 3>{230, 130, 30})) << "worst";
        EXPECT_EQ(at(20, band + latencyBottom - 33), (std::array<int, 3>{16, 16, 16}));
        EXPECT_EQ(at(Margin + 4 * 120, band + Margin + 10), (std::array<int, 3>{255, 40, 40}))
            << "the unplug";
        EXPECT_EQ(at(Margin + 6 * 120, band + Margin + 10), (std::array<int, 3>{40, 220, 80}))
            << "the replug";
        // The first column of slice 5 is clear of both event lines, so the background of an empty
        // slice shows there.
        EXPECT_EQ(at(Margin + 5 * 120, band + rateBottom - 2), (std::array<int, 3>{60, 24, 24}))
            << "no frame while the adapters were away";
        // Ten pixels into slice 6, to keep off the replug line in its first column. The 9000 ms do
        // not fit the 5000 ms scale, and the top of the plot must show that in red.
        EXPECT_EQ(at(Margin + 6 * 120 + 10, band + latencyTop + 1),
                  (std::array<int, 3>{255, 40, 40}))
            << "a slice past the scale";
    }
}

} // namespace vx::nazosim
