#pragma once
// The rules that turn a monitor's timings into what an output offers. Each returns a new list and
// leaves its input unchanged. Filter rules return the whole corrected list; generator rules only
// what they add.

#include "core/monitor/edid/MonitorSpecExtractor.h"
#include "core/monitor/modes/OutputInfoProvider.h"
#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>

namespace vx::sys::rules {

// 640 x 480 at 60 Hz, for an external DisplayPort monitor that announces nothing.
const VideoTiming& fallbackTiming();

// Filter rules.
VideoTimings fallbackVgaRule(const MonitorSpecExtractor& monitor,
                             const OutputInfoProvider& provider, const VideoTimings& timings);
// A digital monitor's timings that the output cannot show and a single link cannot carry get a
// reduced-blanking alternative, once per display mode.
VideoTimings reducedBlankingAlternativesRule(const MonitorSpecExtractor& monitor,
                                             const OutputInfoProvider& provider,
                                             const VideoTimings& timings);

// The timings of the default modes for a monitor that announces none, unless the connector is an
// external DisplayPort (which gets fallbackVgaRule's timing instead).
VideoTimings defaultModesWhenEmptyRule(const MonitorSpecExtractor& monitor,
                                       const OutputInfoProvider& provider,
                                       const VideoTimings& timings);

// Generator rules.
VideoTimings scaledModes1680x1050Rule(const MonitorSpecExtractor& monitor,
                                      const VideoTimings& timings);
VideoTimings scaledModes1920x1200Rule(const MonitorSpecExtractor& monitor,
                                      const VideoTimings& timings);
VideoTimings uxgaAt60Rule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);
VideoTimings qhdAt50Rule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);
VideoTimings ultraWideAt50Rule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);
VideoTimings uhdAt30Rule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);
VideoTimings largeWideModesRule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);
// The input, plus a valid reduced-blanking replacement for each invalid timing.
VideoTimings replaceInvalidRule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);
VideoTimings dropInvalidRule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);
// The first timing of each display mode, in sorted order.
VideoTimings uniqueByModeRule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);

// The input with the modes configured for this monitor added and removed: the "MonitorModes" map
// of its product, or "ExtraModes" for a monitor without a valid identity. Read at every call.
VideoTimings extraModesRule(const MonitorSpecExtractor& monitor, const VideoTimings& timings);

// Shared steps.
// The built-in default modes, changed by the "DefaultModes" map, as this monitor's valid
// timings.
VideoTimings defaultModesRule(const MonitorSpecExtractor& monitor);
// The configured add and remove lists of this monitor, depth 0, sorted and unique.
void readExtraModeLists(const MonitorSpecExtractor& monitor, DisplayModes& add,
                        DisplayModes& remove);
// Appends the reduced-blanking timing of the mode unless the input has the size and rate of its
// table or CVT timing already.
void addReducedBlankingTiming(const VideoTimings& input, VideoTimings& output, std::int32_t width,
                              std::int32_t height, std::int32_t refresh);
// Sorts the output and removes every timing equal to one of the input.
void removeExisting(const VideoTimings& input, VideoTimings& output);

} // namespace vx::sys::rules
