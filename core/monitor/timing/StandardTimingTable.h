#pragma once
// The built-in timings: computer modes, CEA-861 television timings with their VICs and the HDMI
// extended 4K timings. Each collection is built once, on first use, and only read afterwards.

#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>
#include <map>

namespace vx::sys {

// The 42 rows that forMode and fromDetailed search, in search order.
const VideoTimings& standardTimingList();
// VIC to timing; the entries of one VIC keep their listed order and the first is the one fromVic
// returns. A row that serves a 4:3 and a 16:9 code is entered under both.
const std::multimap<std::int32_t, VideoTiming>& vicTimings();
// HDMI extended VIC 1 to 4.
const std::map<std::int32_t, VideoTiming>& hdmiVicTimings();
// Index 0 to 18 as the EDID established-timing bits name them; the default timing otherwise.
VideoTiming establishedTiming(std::int32_t index);

} // namespace vx::sys
