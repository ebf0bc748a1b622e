// The run's timeline: frames and latencies sorted into time slices per display, with the unplug
// and the replug, as the demonstration draws them.
#include "tools/vxhost/RunTimeline.h"

#include <gtest/gtest.h>

namespace vx::host {
namespace {

using Clock = RunTimeline::Clock;
using std::chrono::milliseconds;

// A display showing a frame every `everyMs` from `fromMs` to before `toMs`, each `latencyMs`
// late.
struct Showing {
    // The slot names the display. The rows of the expected tables below follow ascending slots,
    // not the order of the runs.
    std::uint8_t slot;
    int fromMs;
    int toMs;
    int everyMs;
    double latencyMs;
};

struct TimelineCase {
    const char* name;
    std::vector<Showing> runs;
    // One late frame: slot, when, how late.
    std::vector<Showing> outliers;
    // The end handed to slices(): 1000 ms gives four slices, and more only if a frame was shown
    // later.
    int endMs;
    // Per display in slot order: frames of each 250 ms slice.
    std::vector<std::vector<std::uint32_t>> frames;
    // Latencies are laid out like `frames`; a slice without frames expects 0 for both the median
    // and the worst.
    std::vector<std::vector<double>> medians;
    std::vector<std::vector<double>> worsts;
};

// Each case replays its runs into a fresh timeline and compares every slice. A frame on a boundary
// belongs to the slice that starts there: at one frame each 50 ms, 0 to 200 fall in the first
// slice and 250 opens the second, five each. At 20 ms no frame lands on 250, so 0 to 240 make 13
// and 260 to 480 make 12.
TEST(RunTimeline, SortsEachDisplaysFramesIntoSlicesWithTheirRateAndLatency) {
    const TimelineCase cases[] = {
        {"steady",
         {{0, 0, 1000, 20, 10}},
         {},
         1000,
         {{13, 12, 13, 12}},
         {{10, 10, 10, 10}},
         {{10, 10, 10, 10}}},
        {"a stall of a slice",
         {{0, 0, 500, 50, 10}, {0, 750, 1000, 50, 10}},
         {},
         1000,
         {{5, 5, 0, 5}},
         {{10, 10, 0, 10}},
         {{10, 10, 0, 10}}},
        {"a late frame shows as the worst, not the median",
         {{0, 0, 1000, 50, 10}},
         {{0, 600, 0, 0, 150}},
         1000,
         {{5, 5, 6, 5}},
         {{10, 10, 10, 10}},
         {{10, 10, 150, 10}}},
        {"a display that stopped early still spans the run",
         {{0, 0, 1000, 100, 8}, {9, 0, 300, 100, 20}},
         {},
         1000,
         {{3, 2, 3, 2}, {3, 0, 0, 0}},
         {{8, 8, 8, 8}, {20, 0, 0, 0}},
         {{8, 8, 8, 8}, {20, 0, 0, 0}}},
        {"frames shown after the end lengthen it",
         {{0, 0, 1200, 100, 5}},
         {},
         1000,
         {{3, 2, 3, 2, 2}},
         {{5, 5, 5, 5, 5}},
         {{5, 5, 5, 5, 5}}},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is read once and all times are counted from it, so the speed of the test
        // machine cannot change the counts.
        const Clock::time_point begin = Clock::now();
        RunTimeline timeline(begin, milliseconds(250));
        std::vector<Showing> all = c.runs;
        all.insert(all.end(), c.outliers.begin(), c.outliers.end());
        // Runs are noted one after another, so frames do not come in time order: the outlier at
        // 600 ms follows the frame at 950 ms. An outlier has 0 for `toMs` and `everyMs`; the first
        // max() gives it one pass and the second keeps the step from being 0, which would never
        // end.
        for (const Showing& run : all)
            for (int at = run.fromMs; at < std::max(run.toMs, run.fromMs + 1);
                 at += std::max(run.everyMs, 1))
                timeline.noteShown(run.slot, begin + milliseconds(at), run.latencyMs);
        const Timeline sliced = timeline.slices(begin + milliseconds(c.endMs));
        EXPECT_DOUBLE_EQ(sliced.sliceSeconds, 0.25);
        ASSERT_EQ(sliced.displays.size(), c.frames.size());
        for (std::size_t d = 0; d < c.frames.size(); ++d) {
            const DisplayTimeline& display = sliced.displays[d];
            ASSERT_EQ(display.slices.size(), c.frames[d].size()) << "display " << d;
            for (std::size_t s = 0; s < display.slices.size(); ++s) {
                const TimelineSlice& slice = display.slices[s];
                EXPECT_EQ(slice.frames, c.frames[d][s]) << "display " << d << " slice " << s;
                // Four slices make a second, so 13 frames in one slice are 52 frames per second.
                EXPECT_DOUBLE_EQ(slice.framesPerSecond, c.frames[d][s] * 4.0);
                EXPECT_DOUBLE_EQ(slice.medianLatencyMs, c.medians[d][s]) << "slice " << s;
                EXPECT_DOUBLE_EQ(slice.worstLatencyMs, c.worsts[d][s]) << "slice " << s;
            }
        }
        if (sliced.displays.size() == 2) {
            EXPECT_LT(sliced.displays[0].slot, sliced.displays[1].slot);
        }
    }
}

// The expected seconds are all exact in binary, so the vectors can be compared for equality
// without a tolerance.
TEST(RunTimeline, KeepsTheUnplugsAndReplugsAsSecondsFromTheStart) {
    const Clock::time_point begin = Clock::now();
    RunTimeline timeline(begin, milliseconds(250));
    timeline.markUnplug(begin - milliseconds(5));
    timeline.markReplug(begin + milliseconds(1500));
    timeline.markUnplug(begin + milliseconds(4000));
    timeline.markReplug(begin + milliseconds(4250));
    const Timeline sliced = timeline.slices(begin + milliseconds(5000));
    EXPECT_EQ(sliced.unplugs, (std::vector<double>{0.0, 4.0})) << "before the start is the start";
    EXPECT_EQ(sliced.replugs, (std::vector<double>{1.5, 4.25}));
    EXPECT_TRUE(sliced.displays.empty()) << "no display showed anything";
}

} // namespace
} // namespace vx::host
