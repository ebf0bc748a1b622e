/*
 * Sends each decision to one of two policies but each notification to both. The policy that was
 * not asked thus still learns which quality was used, and can carry on from there when the kind of
 * content changes. The counters only publish what was decided; no decision reads them back.
 */
#include "core/encoder/quality/QualityPolicy.h"

#include "core/sys/assert/Assert.h"

#include <stdexcept>

namespace vx::nazo::vx3::encoder {

QualityPolicy::QualityPolicy(std::unique_ptr<IQualityPolicy> defaultPolicy,
                             std::unique_ptr<IQualityPolicy> videoPolicy)
    : Identity("QualityPolicy", {}, nullptr), Logged("QualityPolicy"),
      default_(std::move(defaultPolicy)), video_(std::move(videoPolicy)),
      quality_(this, "Quality", 128), isUhdVideoMode_(this, "IsUHDVideoMode", 0),
      renderId_(this, "RenderId", 0) {
    // Tests the member because the parameter has already been moved from and is null by now.
    if (!default_) {
        VX_ASSERT_FAILED("defaultPolicy");
        throw std::invalid_argument("a quality policy needs a default policy");
    }
}

QualityDecision QualityPolicy::decide(const QualityInput& input) {
    // A 3840 x 2160 frame has 8294400 pixels, just one above the limit, so it counts as very
    // large.
    const bool uhdVideo = input.videoContent && input.pixelCount > kLargeFramePixels;
    isUhdVideoMode_ = uhdVideo ? 1 : 0;
    // Without a video policy, very large video goes to the default policy too, while the mode
    // counter still shows 1.
    const QualityDecision decision =
        uhdVideo && video_ ? video_->decide(input) : default_->decide(input);
    quality_ = static_cast<std::uint32_t>(decision.quality);
    return decision;
}

void QualityPolicy::frameQueued(std::uint32_t id, const QualityInput& input,
                                const QualityDecision& used) {
    renderId_ = id;
    // The video policy is told of desktop frames as well, and is told before the default policy.
    if (video_)
        video_->frameQueued(id, input, used);
    default_->frameQueued(id, input, used);
}

void QualityPolicy::frameSent(std::uint32_t id) {
    if (video_)
        video_->frameSent(id);
    default_->frameSent(id);
}

void QualityPolicy::frameCompleted(std::uint32_t id) {
    if (video_)
        video_->frameCompleted(id);
    default_->frameCompleted(id);
}

} // namespace vx::nazo::vx3::encoder
