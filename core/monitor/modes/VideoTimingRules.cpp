/*
 * Implements filter rules, which hand back a whole list for the next rule to work on, and
 * generator rules, whose results the executor joins. Most of the size-specific generators look for
 * a trigger timing, collect candidates in an output list and finish with removeExisting, which
 * both collapses repeats and drops what the monitor already announces. Because of that last step
 * the loops may add the same candidate several times. The rules keep no state between calls; only
 * the fallback timing and the log identity are shared.
 */
#include "core/monitor/modes/VideoTimingRules.h"

#include "core/monitor/edid/Edid.h"
#include "core/monitor/modes/VideoTimingRulesLog.h"
#include "core/monitor/timing/TimingsByMode.h"

#include <algorithm>
#include <initializer_list>
#include <set>

namespace vx::sys::rules {
namespace {

bool hasSize(const VideoTiming& timing, std::int32_t width, std::int32_t height) {
    return timing.horizontal.active == width && timing.vertical.active == height;
}

// Keeps the timing's active size and refresh rate and discards its blanking; the final 1 requests
// reduced blanking.
CvtRequest reducedBlankingOf(const VideoTiming& timing) {
    return {timing.horizontal.active, timing.vertical.active, timing.refreshRate(), 1};
}

// For every timing of the size above the rate, the reduced-blanking timing at that rate.
VideoTimings lowerRateRule(const VideoTimings& timings, std::int32_t width, std::int32_t height,
                           std::int32_t rate) {
    VideoTimings output;
    // With a rate of 50, a 2560x1440 timing at 60 Hz adds 2560x1440 at 50 Hz, while one already at
    // 50 Hz adds nothing. The presence check looks at the input only, so two faster timings add
    // the same candidate twice until removeExisting merges them.
    for (const VideoTiming& timing : timings)
        if (hasSize(timing, width, height) && timing.refreshRate() > rate)
            addReducedBlankingTiming(timings, output, width, height, rate);
    removeExisting(timings, output);
    return output;
}

struct ModeSize {
    std::int32_t width;
    std::int32_t height;
};

// For every timing of the panel's size, the scaled modes at 60 Hz, which `what` names.
VideoTimings scaledModesRule(const VideoTimings& timings, ModeSize panel,
                             std::initializer_list<ModeSize> scaled, const char* what) {
    VideoTimings output;
    for (const VideoTiming& timing : timings) {
        if (!hasSize(timing, panel.width, panel.height))
            continue;
        VX_LOG_AT(videoTimingRulesLog(), Logger::Verbose) << what;
        // Runs once per matching timing, so a panel announced at two rates pushes each scaled size
        // twice; removeExisting below leaves one.
        for (const ModeSize& size : scaled)
            output.push_back(VideoTiming(size.width, size.height, 60));
    }
    removeExisting(timings, output);
    return output;
}

} // namespace

const VideoTiming& fallbackTiming() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const VideoTiming timing(640, 480, 60);
    return timing;
}

VideoTimings fallbackVgaRule(const MonitorSpecExtractor&, const OutputInfoProvider& provider,
                             const VideoTimings& timings) {
    if (timings.empty() && provider.isDisplayPortExternal())
        return {fallbackTiming()};
    return timings;
}

VideoTimings reducedBlankingAlternativesRule(const MonitorSpecExtractor& monitor,
                                             const OutputInfoProvider& provider,
                                             const VideoTimings& timings) {
    if (!monitor.isDigitalInput())
        return timings;
    // The loop walks the untouched input while alternatives are appended to this copy, so growing
    // it cannot invalidate the iteration. The appended entries are left unsorted; the executor
    // sorts after its last filter rule.
    VideoTimings result = timings;
    VideoTimingList::sortUnique(result);
    std::set<DisplayMode> handled;
    for (const VideoTiming& timing : timings) {
        // The mode is the key for duplicates and uses the same depth of 16 as the supportsMode
        // question. Two timings that map to one mode therefore share a single alternative.
        const DisplayMode mode = timing.toDisplayMode(16);
        if (provider.supportsMode(timing, 16) || timing.withinSingleLinkClock() ||
            handled.count(mode) != 0)
            continue;
        // The alternative joins the original timing rather than replacing it.
        result.push_back(VideoTiming::fromCvt(reducedBlankingOf(timing)));
        handled.insert(mode);
    }
    return result;
}

VideoTimings scaledModes1680x1050Rule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    return scaledModesRule(timings, {1680, 1050}, {{1440, 900}, {1280, 800}},
                           "1680x1050 panel: adding scaled modes 1440x900 and 1280x800");
}

VideoTimings scaledModes1920x1200Rule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    return scaledModesRule(
        timings, {1920, 1200}, {{1920, 1080}, {1680, 1050}, {1440, 900}, {1280, 800}},
        "1920x1200 panel: adding scaled modes 1920x1080, 1680x1050, 1440x900 and 1280x800");
}

VideoTimings uxgaAt60Rule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    VideoTimings output;
    // A 1600x1200 timing at 75 Hz adds the 60 Hz one. Unlike lowerRateRule, this builds an
    // ordinary timing without asking for reduced blanking.
    for (const VideoTiming& timing : timings)
        if (hasSize(timing, 1600, 1200) && timing.refreshRate() > 60)
            output.push_back(VideoTiming(1600, 1200, 60));
    removeExisting(timings, output);
    return output;
}

VideoTimings qhdAt50Rule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    return lowerRateRule(timings, 2560, 1440, 50);
}

VideoTimings ultraWideAt50Rule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    return lowerRateRule(timings, 3440, 1440, 50);
}

VideoTimings uhdAt30Rule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    return lowerRateRule(timings, 3840, 2160, 30);
}

// The three flags are gathered over the whole list and need not come from the same timing: one
// entry may supply the size and another the pixel clock. An empty list leaves them false and adds
// nothing.
VideoTimings largeWideModesRule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    bool large = false;
    bool wide = false;
    bool fast = false;
    for (const VideoTiming& timing : timings) {
        // Both limits are exclusive: 2560x1440 counts as large, but 2048x1152, one of the sizes
        // added below, does not.
        large = large || (timing.horizontal.active > 2048 && timing.vertical.active > 1152);
        const std::int32_t aspect =
            aspectRatioClass(timing.horizontal.active, timing.vertical.active);
        wide = wide || aspect == 3 || aspect == 4;
        fast = fast || timing.pixelClockMHz() >= 165.0;
    }
    VideoTimings output;
    if (large && wide && fast) {
        VX_LOG_AT(videoTimingRulesLog(), Logger::Verbose)
            << "large wide panel: adding 2048x1152 and 1920x1440 with reduced blanking";
        output.push_back(VideoTiming::fromCvt({2048, 1152, 60, 1}));
        output.push_back(VideoTiming::fromCvt({1920, 1440, 60, 1}));
    }
    removeExisting(timings, output);
    return output;
}

VideoTimings replaceInvalidRule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    VideoTimings result = timings;
    for (const VideoTiming& timing : timings) {
        if (timing.isValid())
            continue;
        // Only the size and rate of the invalid timing are reused, so the replacement can turn out
        // invalid as well and is then discarded.
        VideoTiming replacement = VideoTiming::fromCvt(reducedBlankingOf(timing));
        if (replacement.isValid())
            result.push_back(std::move(replacement));
    }
    return result;
}

VideoTimings dropInvalidRule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    VideoTimings result;
    for (const VideoTiming& timing : timings) {
        if (timing.isValid()) {
            result.push_back(timing);
            continue;
        }
        // Each dropped timing leaves its own warning, and the valid ones keep their input order.
        VX_LOG_AT(videoTimingRulesLog(), Logger::Warn)
            << "dropping invalid timing " << timing.name << ": " << timing;
    }
    return result;
}

VideoTimings uniqueByModeRule(const MonitorSpecExtractor&, const VideoTimings& timings) {
    VideoTimings sorted = timings;
    // Sorting first makes the timing kept for a mode depend on the sort order and not on the order
    // in which the input arrived.
    VideoTimingList::sortUnique(sorted);
    return VideoTimingList::firstOfEachMode(sorted);
}

void addReducedBlankingTiming(const VideoTimings& input, VideoTimings& output, std::int32_t width,
                              std::int32_t height, std::int32_t refresh) {
    // The comparison uses the size and rate this timing ends up with, not the bare arguments.
    const VideoTiming reference(width, height, refresh);
    // Blanking and pixel clock are not compared, so an input timing of the same size and rate with
    // ordinary blanking also prevents the addition.
    const bool present = std::any_of(input.begin(), input.end(), [&](const VideoTiming& timing) {
        return timing.horizontal.active == reference.horizontal.active &&
               timing.vertical.active == reference.vertical.active &&
               timing.refreshRate() == reference.refreshRate();
    });
    if (present)
        return;
    VX_LOG_AT(videoTimingRulesLog(), Logger::Verbose)
        << "adding " << width << "x" << height << "@" << refresh << " with reduced blanking";
    output.push_back(VideoTiming::fromCvt({width, height, refresh, 1}));
}

void removeExisting(const VideoTimings& input, VideoTimings& output) {
    VideoTimingList::sortUnique(output);
    // remove_if keeps the remaining timings in their relative order, so the output stays sorted
    // after the erase.
    output.erase(std::remove_if(output.begin(), output.end(),
                                [&input](const VideoTiming& timing) {
                                    return std::find(input.begin(), input.end(), timing) !=
                                           input.end();
                                }),
                 output.end());
}

} // namespace vx::sys::rules
