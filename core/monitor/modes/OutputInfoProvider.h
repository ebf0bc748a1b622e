#pragma once
// What the video-timing rules may ask of the output whose timings they shape.

#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>

namespace vx::sys::rules {

class OutputInfoProvider {
public:
    virtual ~OutputInfoProvider() = default;
    // The output and its adapter can show the timing at that depth.
    virtual bool supportsMode(const VideoTiming& timing, std::int32_t bitsPerPixel) const = 0;
    // The timing lies within the adapter's size, depth and clock limits at that depth.
    virtual bool fitsLimits(const VideoTiming& timing, std::int32_t bitsPerPixel) const = 0;
    // The connector is an external DisplayPort.
    virtual bool isDisplayPortExternal() const = 0;
};

} // namespace vx::sys::rules
