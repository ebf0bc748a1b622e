/*
 * Answers the video-timing rules by joining timing and depth into one mode and handing it to the
 * output, with nothing cached here.
 */
#include "core/device/topology/DirectOutputInfoProvider.h"

namespace vx::nazo::vx3::device {

namespace {
sys::VideoMode directProviderMode(const sys::VideoTiming& timing, std::int32_t bitsPerPixel) {
    // Only depths below 9 change: 0 and 6 both become 8, while 10 and 24 pass through as given.
    return sys::VideoMode(timing, bitsPerPixel < 9 ? 8 : bitsPerPixel);
}
} // namespace

bool DirectOutputInfoProvider::supportsMode(const sys::VideoTiming& timing,
                                            std::int32_t bitsPerPixel) const {
    return output_->isModeSupported(directProviderMode(timing, bitsPerPixel));
}

bool DirectOutputInfoProvider::fitsLimits(const sys::VideoTiming& timing,
                                          std::int32_t bitsPerPixel) const {
    return output_->isModeWithinLimits(directProviderMode(timing, bitsPerPixel));
}

bool DirectOutputInfoProvider::isDisplayPortExternal() const {
    return output_->outputType() == ConnectorKind::DisplayPortExternal;
}

} // namespace vx::nazo::vx3::device
