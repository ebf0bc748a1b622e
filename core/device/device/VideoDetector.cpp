/*
 * Keeps a ring of up to 30 samples, each 1000 or 0, with a running sum, so that isVideo() need not
 * walk over them.
 */
#include "core/device/device/VideoDetector.h"

namespace vx::nazo::vx3::device {

void VideoDetector::observe(std::int64_t frameTime, const DamageCoverage& damage) {
    if (clock_.ticksToMilliseconds(frameTime - lastObserved_) > ResetGapMilliseconds) {
        samples_.clear();
        next_ = 0;
        sum_ = 0;
    }
    lastObserved_ = clock_.now();
    const std::int32_t sample = damage.coversCentralBands(CoveragePercent) ? 1000 : 0;
    if (samples_.size() < SampleCount) {
        samples_.push_back(sample);
        sum_ += sample;
        return;
    }
    // In a full ring next_ is the oldest sample; it must leave the sum before it is overwritten.
    sum_ -= samples_[next_];
    samples_[next_] = sample;
    sum_ += sample;
    next_ = (next_ + 1) % SampleCount;
}

bool VideoDetector::isVideo() const {
    // 23 hits give 23000 / 30 = 766 and pass; 22 give 733 and do not.
    return samples_.size() == SampleCount &&
           sum_ / static_cast<std::int32_t>(SampleCount) >= VideoThreshold;
}

} // namespace vx::nazo::vx3::device
