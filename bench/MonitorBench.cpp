// EDID parsing runs on every hot-plug and mode query: parsing a four-block EDID and building its
// timing list must stay in microseconds.

#include "core/monitor/edid/Edid.h"
#include "core/monitor/edid/MonitorSpecExtractorFromEDID.h"
#include "core/monitor/edid/VideoTimingBlock.h"
#include "core/monitor/tests/EdidFixtures.h"

#include <benchmark/benchmark.h>

namespace vx::sys {
namespace {

// Base block, CEA-861 with HDMI vendor block, DisplayID and VideoTimingBlock (EDID 1.4, so that
// every extension is found without a block map).
Edid fourBlockEdid() {
    // These requests fill the last of three extensions. With the base block that makes four blocks
    // of 128 bytes, 512 in all.
    std::vector<CvtRequest> extra = {{1366, 768, 60, 0},
                                     {1600, 900, 60, 0},
                                     {2560, 1080, 60, 0},
                                     {1920, 1080, 50, 0},
                                     {1280, 800, 75, 0}};
    const EdidBlock vtb = VideoTimingBlock::generate(extra);
    return test::basePanel()
        .revision(4)
        .extension(test::ceaBlockWithHdmi())
        .extension(test::displayIdBlock())
        .extension(vtb)
        .build();
}

// The EDID is built before the loop, but the extractor is built inside it, so each iteration pays
// for parsing as well as for the timing list.
void EdidTimingList(benchmark::State& state) {
    const Edid edid = fourBlockEdid();
    for (auto _ : state) {
        const MonitorSpecExtractorFromEDID monitor(edid);
        VideoTimings timings = monitor.timings();
        benchmark::DoNotOptimize(timings.data());
    }
}
BENCHMARK(EdidTimingList)->Unit(benchmark::kMicrosecond);

// One iteration stands for a whole query: parse, list the timings, turn them into modes and find
// the preferred timing. Both results are passed to DoNotOptimize so that neither part can be
// dropped as unused.
void EdidModeQuery(benchmark::State& state) {
    const Edid edid = fourBlockEdid();
    for (auto _ : state) {
        const MonitorSpecExtractorFromEDID monitor(edid);
        DisplayModes modes = displayModesFromTimings(monitor.timings());
        VideoTiming preferred = monitor.preferredTiming();
        benchmark::DoNotOptimize(modes.data());
        benchmark::DoNotOptimize(preferred.pixelClock);
    }
}
BENCHMARK(EdidModeQuery)->Unit(benchmark::kMicrosecond);

void EdidDump(benchmark::State& state) {
    const Edid edid = fourBlockEdid();
    for (auto _ : state) {
        std::string text = Edid::dumpText(edid.bytes());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(EdidDump)->Unit(benchmark::kMicrosecond);

// The opposite direction: parsing and the mode list are prepared once, and only makeEdid is timed.
void EdidSynthesis(benchmark::State& state) {
    const MonitorSpecExtractorFromEDID monitor(fourBlockEdid());
    const MonitorSpec spec = monitor.monitorSpec();
    // The depth of 24 agrees with the one in the mode passed to makeEdid below.
    const DisplayModes modes = Edid::modesAtDepth(monitor.timings(), 24);
    for (auto _ : state) {
        // A fresh object each time, so that no iteration starts from the result of the one before.
        Edid made;
        makeEdid(made, spec, modes, {1920, 1080, 24, 60});
        benchmark::DoNotOptimize(made.bytes().data());
    }
}
BENCHMARK(EdidSynthesis)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vx::sys
