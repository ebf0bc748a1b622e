/*
 * Reduces a list to one timing per mode: a set remembers the modes met, and its insert tells
 * whether one is new.
 */
#include "core/monitor/timing/TimingsByMode.h"

#include <set>

namespace vx::sys::VideoTimingList {

VideoTimings firstOfEachMode(const VideoTimings& list) {
    VideoTimings first;
    std::set<DisplayMode> seen;
    for (const VideoTiming& timing : list)
        if (seen.insert(timing.toDisplayMode(24)).second)
            first.push_back(timing);
    return first;
}

} // namespace vx::sys::VideoTimingList
