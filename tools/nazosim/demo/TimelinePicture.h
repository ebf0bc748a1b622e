#pragma once
// The picture of a streaming run's timeline: a band per display, its frames shown per second
// above (blue columns up to 1.25 times the rate asked, a grey line at the rate asked) and the
// present-to-display latency below (the worst of each slice orange, its median yellow over it,
// with grey lines at one and two frame slots of 60 Hz; a slice past the scale ends in red). The
// unplug is a red line across every band, the replug a green one, the time between shaded.

#include "tools/vxhost/RunTimeline.h"
#include "tools/vxhost/StreamJob.h"

#include <string>
#include <vector>

namespace vx::nazosim {

namespace timeline_picture {
constexpr int Margin = 8;
constexpr int PlotHeight = 80;
// The plots are about PlotWidth wide, each slice an equal share, but at least LeastSliceWidth.
constexpr int LeastSliceWidth = 2;
constexpr int PlotWidth = 960;
} // namespace timeline_picture

// The top of the latency plots: the smallest of 50, 100, 200, 500, 1000, 2000 and 5000 ms that
// holds the worst latency of the run, so that a slow run is still drawn in its shape.
double latencyScaleMs(const host::Timeline& timeline);

host::ShownPicture timelinePicture(const host::Timeline& timeline, int framesPerSecondAsked);

// Writes folder/timeline.png; false, with the reason in `error`, when it cannot be written or the
// run showed no display anything.
bool writeTimelinePicture(const host::Timeline& timeline, int framesPerSecondAsked,
                          const std::string& folder, std::vector<std::string>& written,
                          std::string& error);

} // namespace vx::nazosim
