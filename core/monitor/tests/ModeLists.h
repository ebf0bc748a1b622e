#pragma once
// The display modes that a rule's timings stand for, as the mode lists of the tests are written.

#include "core/monitor/modes/DisplayMode.h"
#include "core/monitor/timing/VideoTiming.h"

namespace vx::sys::test {

inline DisplayModes modesOf(const VideoTimings& timings) {
    DisplayModes modes;
    for (const VideoTiming& timing : timings)
        modes.push_back(timing.toDisplayMode(0));
    return modes;
}

} // namespace vx::sys::test
