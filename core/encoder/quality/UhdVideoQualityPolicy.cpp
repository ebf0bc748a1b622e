/*
 * Searches for the best quality by trial, judged by the content frame rate. decide adds a sample,
 * classify picks an action once the window is full, and step applies it and empties the window so
 * that the next judgement rests on new samples. While offset_ is not zero a drop is on trial, and
 * ref_ holds the average it has to beat. quality_ links the calls and also takes the quality that
 * frameQueued reports.
 */
#include "core/encoder/quality/UhdVideoQualityPolicy.h"

#include <algorithm>
#include <cmath>

namespace vx::nazo::vx3::encoder {

namespace uhd_video {
// Equal to the length given to window_ in the class; change both together, as classify waits for
// this count.
constexpr std::size_t kWindow = 10;
constexpr float kTargetFps = 29.5f;
constexpr float kHelpedBy = 0.25f;
constexpr std::int32_t kDrop = 30;
constexpr std::int32_t kRaise = 5;
constexpr std::int32_t kFloorOnEntry = 100;

// Negative values wrap: a rate change of -0.5 is scaled to -50 and stored as 4294967246.
std::uint32_t asCounter(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}
} // namespace uhd_video

// quality_ is initialised through bounds_, so bounds_ must stay declared before it and must not be
// null.
UhdVideoQualityPolicy::UhdVideoQualityPolicy(std::shared_ptr<IQualityBounds> bounds)
    : Identity("UhdVideoQualityPolicy", {}, nullptr), Logged("UhdVideoQualityPolicy"),
      bounds_(std::move(bounds)), quality_(this, "Quality", bounds_->getBounds().maxQVid),
      fps_(this, "FPS", 0), deltaFps_(this, "deltaFPS", 0) {}

float UhdVideoQualityPolicy::average() const {
    return window_.average();
}

UhdVideoQualityPolicy::Step UhdVideoQualityPolicy::classify(std::int32_t min,
                                                            std::int32_t q) const {
    if (window_.count() < uhd_video::kWindow)
        return Step::None;
    const float avg = average();
    // An open trial is settled before anything else, so drops cannot pile up. With a reference of
    // 24, an average of 24.25 or more keeps the drop.
    if (offset_ != 0)
        return avg >= ref_ + uhd_video::kHelpedBy ? Step::Keep : Step::Undo;
    if (avg < uhd_video::kTargetFps && q > min)
        return Step::Drop;
    // At the minimum no drop is possible, so quality is raised even when the video is slow.
    if (avg > uhd_video::kTargetFps || q == min)
        return Step::Raise;
    return Step::None;
}

std::int32_t UhdVideoQualityPolicy::step(std::int32_t max, std::int32_t min, std::int32_t q) {
    const float avg = average();
    std::int32_t next = q;
    switch (classify(min, q)) {
    case Step::Drop:
        offset_ -= uhd_video::kDrop;
        justDropped_ = true;
        next = q - uhd_video::kDrop;
        // The offset records the drop actually applied.
        if (next < min) {
            // From 40 with a minimum of 16, next is 10; the offset becomes -24 and next 16.
            offset_ += min - next;
            next = min;
        }
        ref_ = avg;
        window_ = {};
        break;
    case Step::Undo:
        deltaFps_ = uhd_video::asCounter(static_cast<std::int32_t>(std::trunc((avg - ref_) * 100)));
        // The offset is negative, so subtracting it raises quality. A drop from 100 to 70 is first
        // undone to 105, with the offset still -30; a second undo gives 135 and clears it, unless
        // the maximum is lower.
        next = q - offset_;
        // The first undo after a drop keeps the offset, so the next full window undoes it once
        // more unless the rate then rose.
        if (justDropped_) {
            justDropped_ = false;
            next += uhd_video::kRaise;
        } else {
            offset_ = 0;
        }
        window_ = {};
        break;
    case Step::Keep:
        deltaFps_ = uhd_video::asCounter(static_cast<std::int32_t>(std::trunc((avg - ref_) * 100)));
        // The lower quality is accepted: clearing the offset ends the trial, and the next full
        // window may drop again or raise.
        offset_ = 0;
        justDropped_ = false;
        window_ = {};
        break;
    case Step::Raise:
        next = q + uhd_video::kRaise;
        ref_ = avg;
        window_ = {};
        break;
    // The window keeps its samples, and the clamp below still applies, so changed bounds act
    // before a window is full.
    case Step::None:
        break;
    }
    // Not std::clamp: with min above max the result is max.
    return std::min(std::max(next, min), max);
}

QualityDecision UhdVideoQualityPolicy::decide(const QualityInput& input) {
    const QualityBounds bounds = bounds_->getBounds();
    if (!inVideo_) {
        // step clamps the lifted value afterwards, so a configured maximum below this floor wins.
        if (quality_.get() < static_cast<std::uint32_t>(uhd_video::kFloorOnEntry))
            quality_ = static_cast<std::uint32_t>(uhd_video::kFloorOnEntry);
        inVideo_ = true;
    }
    window_.add(input.contentFrameRate);
    fps_ = uhd_video::asCounter(static_cast<std::int32_t>(std::trunc(average() * 100)));
    const std::int32_t q =
        step(bounds.maxQVid, bounds.minQVid, static_cast<std::int32_t>(quality_.get()));
    quality_ = static_cast<std::uint32_t>(q);
    return {q, 255};
}

void UhdVideoQualityPolicy::frameQueued(std::uint32_t, const QualityInput&,
                                        const QualityDecision& used) {
    // The frame may have been decided by another policy; the next step starts from the quality it
    // really used.
    quality_ = static_cast<std::uint32_t>(used.quality);
}

} // namespace vx::nazo::vx3::encoder
