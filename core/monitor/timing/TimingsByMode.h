#pragma once
// One timing per display mode out of a list of timings.

#include "core/monitor/timing/VideoTiming.h"

namespace vx::sys::VideoTimingList {

// The first timing of each display mode at 24 bits per pixel, in the list's order: timings that
// differ only in what a mode does not name count as one.
VideoTimings firstOfEachMode(const VideoTimings& list);

} // namespace vx::sys::VideoTimingList
