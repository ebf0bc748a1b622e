#pragma once
// What the video-timing rules ask of an output, answered by that output. The output owns the
// provider (through its rule executor), so the provider holds it without owning it.

#include "core/device/topology/Output.h"
#include "core/monitor/modes/OutputInfoProvider.h"

namespace vx::nazo::vx3::device {

class DirectOutputInfoProvider : public sys::rules::OutputInfoProvider {
public:
    explicit DirectOutputInfoProvider(Output& output) : output_(&output) {}

    // Depths below 9 are asked as 8, which no depth set accepts.
    bool supportsMode(const sys::VideoTiming& timing, std::int32_t bitsPerPixel) const override;
    bool fitsLimits(const sys::VideoTiming& timing, std::int32_t bitsPerPixel) const override;
    bool isDisplayPortExternal() const override;

private:
    Output* output_;
};

} // namespace vx::nazo::vx3::device
