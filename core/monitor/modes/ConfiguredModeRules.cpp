/*
 * Turns built-in and configured display modes into video timings for one monitor. Modes are read
 * from the settings as an add list and a remove list, stripped of depth, and converted through
 * Edid::timingFromList against the timings the monitor announces. A mode without a valid timing is
 * dropped silently. The default rule builds a fresh list and can stand in when a monitor yields
 * nothing, while the extra rule edits a list it is given. In both, removal comes after adding, so
 * a mode found in both lists ends up removed.
 */
#include "core/monitor/modes/VideoTimingRules.h"

#include "core/monitor/edid/Edid.h"
#include "core/monitor/modes/DisplayModePredicate.h"
#include "core/monitor/modes/DisplayModeSelection.h"
#include "core/monitor/modes/SettingsModeMaps.h"
#include "core/monitor/modes/VideoTimingRulesLog.h"

#include <algorithm>

namespace vx::sys::rules {
namespace {

// Timings carry no depth, and mode equality and order include it, so lists must be stripped before
// they are compared. With this, a configured 800x600x32@60 matches the default 800x600x16@60, as
// both become 800x600x0@60.
void withoutDepth(DisplayModes& modes) {
    for (DisplayMode& mode : modes)
        mode.bitsPerPixel = 0;
}

} // namespace

VideoTimings defaultModesRule(const MonitorSpecExtractor& monitor) {
    const VideoTimings announced = monitor.timings();
    DisplayModes defaults = defaultDisplayModes();
    withoutDepth(defaults);
    // Modes that differed only in depth are equal now, so duplicates are dropped after the
    // stripping, not before.
    DisplayModeList::sortUnique(defaults);
    VX_LOG_AT(videoTimingRulesLog(), Logger::Debug)
        << "default modes: " << DisplayModeList::toString(defaults);

    DisplayModes add;
    DisplayModes remove;
    const bool configured = readSettingsModeMap("DefaultModes", "", add, remove);
    if (configured) {
        withoutDepth(add);
        withoutDepth(remove);
        DisplayModeList::sortUnique(add);
        DisplayModeList::sortUnique(remove);
        VX_LOG_AT(videoTimingRulesLog(), Logger::Debug)
            << "DefaultModes adds: " << DisplayModeList::toString(add);
        VX_LOG_AT(videoTimingRulesLog(), Logger::Debug)
            << "DefaultModes removes: " << DisplayModeList::toString(remove);
    }
    // With no configured map both lists stay empty, and this yields just the defaults.
    DisplayModes modes = DisplayModeList::merged(defaults, add);
    if (!remove.empty()) {
        const IsInListPredicate removed(remove);
        modes.erase(
            std::remove_if(modes.begin(), modes.end(),
                           [&removed](const DisplayMode& mode) { return removed.test(mode); }),
            modes.end());
    }
    DisplayModeList::sortUnique(modes);

    VideoTimings result;
    for (const DisplayMode& mode : modes) {
        VideoTiming timing = Edid::timingFromList(mode, announced, monitor);
        if (timing.isValid())
            result.push_back(std::move(timing));
    }
    if (!add.empty() || !remove.empty())
        VX_LOG_AT(videoTimingRulesLog(), Logger::Debug)
            << "default mode timings: " << VideoTimingList::toString(result);
    return result;
}

// Appends to the caller's lists. A monitor with a valid identity uses only its own map under
// MonitorModes; the general ExtraModes map is read only when the identity is not valid, so the two
// are not combined.
void readExtraModeLists(const MonitorSpecExtractor& monitor, DisplayModes& add,
                        DisplayModes& remove) {
    const MonitorIdentity identity = monitor.monitorSpec();
    // The product text comes from the monitor; as a key name it must name exactly one key.
    const bool read =
        identity.isValid()
            ? readSettingsModeMap("MonitorModes", monitorTextForName(identity.productText()), add,
                                  remove)
            : readSettingsModeMap("ExtraModes", "", add, remove);
    if (!read)
        return;
    withoutDepth(add);
    withoutDepth(remove);
    if (!add.empty()) {
        DisplayModeList::sortUnique(add);
        VX_LOG_AT(videoTimingRulesLog(), Logger::Debug)
            << "extra modes to add: " << DisplayModeList::toString(add);
    }
    if (!remove.empty()) {
        DisplayModeList::sortUnique(remove);
        VX_LOG_AT(videoTimingRulesLog(), Logger::Debug)
            << "extra modes to remove: " << DisplayModeList::toString(remove);
    }
}

// External DisplayPort outputs keep their empty list; other outputs get the defaults in its place.
VideoTimings defaultModesWhenEmptyRule(const MonitorSpecExtractor& monitor,
                                       const OutputInfoProvider& provider,
                                       const VideoTimings& timings) {
    if (timings.empty() && !provider.isDisplayPortExternal())
        return defaultModesRule(monitor);
    return timings;
}

VideoTimings extraModesRule(const MonitorSpecExtractor& monitor, const VideoTimings& timings) {
    VideoTimings result = timings;
    DisplayModes add;
    DisplayModes remove;
    readExtraModeLists(monitor, add, remove);
    if (!add.empty()) {
        const VideoTimings announced = monitor.timings();
        for (const DisplayMode& mode : add) {
            VideoTiming timing = Edid::timingFromList(mode, announced, monitor);
            if (timing.isValid())
                result.push_back(std::move(timing));
        }
    }
    // This also takes out timings that came in with the argument, not just those added above.
    // Depth 0 is passed so that the result can equal the stripped modes; size and refresh must
    // match exactly.
    for (const DisplayMode& mode : remove)
        result.erase(std::remove_if(result.begin(), result.end(),
                                    [&mode](const VideoTiming& timing) {
                                        return timing.toDisplayMode(0) == mode;
                                    }),
                     result.end());
    // Without configured modes the timings go back in the order they came in; sorting happens only
    // after an edit.
    if (!add.empty() || !remove.empty()) {
        VideoTimingList::sortUnique(result);
        VX_LOG_AT(videoTimingRulesLog(), Logger::Debug)
            << "timings with the extra modes: " << VideoTimingList::toString(result);
    }
    return result;
}

} // namespace vx::sys::rules
