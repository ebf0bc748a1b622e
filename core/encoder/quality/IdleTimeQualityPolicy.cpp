/*
 * Steers quality by how much of each frame's time budget is left over. frameQueued stamps a frame
 * with the clock, frameCompleted turns the stamp into a duration, and the next decide without an
 * overrun feeds the waiting durations into the sliding average that moves the quality. The quality
 * counter is working state as well as instrumentation: decide reads it back and steps from it.
 */
#include "core/encoder/quality/IdleTimeQualityPolicy.h"

#include <algorithm>

namespace vx::nazo::vx3::encoder {

IdleTimeQualityPolicy::IdleTimeQualityPolicy(const sys::Clock& clock,
                                             std::shared_ptr<IQualityBounds> bounds)
    : Identity("IdleTimeQualityPolicy", {}, nullptr), Logged("IdleTimeQualityPolicy"),
      clock_(clock), bounds_(std::move(bounds)), averageIdle_(this, "Average idle time (ms)", 0),
      quality_(this, "Quality", 0), targetFrameRate_(this, "TargetFrameRate", 0),
      frameLag_(this, "FrameLag", 0), overFrames_(this, "OverFrames", 0),
      overTime_(this, "OverTime", 0) {
    // The bounds are read at once, so the pointer must not be null. Quality starts at the desktop
    // maximum and comes down only when frames prove too slow.
    const QualityBounds initial = bounds_->getBounds();
    quality_ = initial.maxQDesktop;
    targetFrameRate_ = initial.targetFramerate;
}

void IdleTimeQualityPolicy::frameQueued(std::uint32_t id, const QualityInput&,
                                        const QualityDecision& used) {
    // If another policy lowered the quality of this frame, the next step starts from that value
    // and not from the one decided here.
    quality_ = static_cast<std::uint32_t>(used.quality);
    if (outstanding_.size() >= kMaxOutstanding) {
        if (!dropping_)
            VX_LOG(sys::Logger::Warn) << "frame " << outstanding_.front().first
                                      << " never completed; its timing is dropped";
        // Limits a run of drops to one warning; a completion that finds its frame clears the flag.
        dropping_ = true;
        outstanding_.pop_front();
    }
    outstanding_.emplace_back(id, clock_.now());
    lastQueued_ = id;
}

void IdleTimeQualityPolicy::frameCompleted(std::uint32_t id) {
    // Unsigned subtraction keeps the lag right when ids wrap: last queued 2 and completed
    // 4294967295 give 3.
    frameLag_ = lastQueued_ - id;
    const std::int64_t now = clock_.now();
    // Entries ahead of the completed id are discarded without a duration.
    while (!outstanding_.empty()) {
        const auto [queuedId, time] = outstanding_.front();
        outstanding_.pop_front();
        if (queuedId != id)
            continue;
        // Durations wait for the next decide that is not an overrun; only the newest matter.
        if (completed_.size() >= kMaxOutstanding)
            completed_.erase(completed_.begin());
        // Kept in clock ticks until decide converts them. Frames queued at 0 and 10 that complete
        // at 30 and 50 give 30 and 20, not 30 and 40.
        completed_.push_back(now - time);
        dropping_ = false;
        // Overlapping frames: the next one's time counts from this completion.
        if (!outstanding_.empty())
            outstanding_.front().second = now;
        return;
    }
}

QualityDecision IdleTimeQualityPolicy::decide(const QualityInput& input) {
    const QualityBounds bounds = bounds_->getBounds();
    std::int32_t fps = input.pixelCount > kLargeFramePixels
                           ? 21
                           : static_cast<std::int32_t>(bounds.targetFramerate);
    // The lower end prevents a division by zero when the setting is 0.
    fps = std::clamp(fps, 1, 60);
    targetFrameRate_ = static_cast<std::uint32_t>(fps);
    // Whole milliseconds less one: 30 frames per second give 32, 21 give 46 and 60 give 15.
    budget_ = 1000 / fps - 1;
    // After an overrun the held quality is returned as it is, and the durations stay for a later
    // call.
    if (!input.conformance.overrun) {
        const std::int32_t max = input.videoContent ? bounds.maxQVid : bounds.maxQDesktop;
        const std::int32_t min = input.videoContent ? bounds.minQVid : bounds.minQDesktop;
        // Each duration takes its own step, so several completions between two calls move the
        // quality several times.
        for (const std::int64_t ticks : completed_) {
            const auto d = static_cast<std::int32_t>(clock_.ticksToMilliseconds(ticks));
            idle_.add(budget_ - d);
            const std::int32_t avg = idle_.average();
            averageIdle_ = static_cast<std::uint32_t>(avg);
            auto q = static_cast<std::int32_t>(quality_.get());
            // An average of 1 changes nothing. An average of 10 raises by 18 / 4 = 4; 0 lowers by
            // 2, as -5 / 2 truncates; -5 lowers by 5.
            if (avg >= 2 && q < max)
                q = std::min(q + (avg + 8) / 4, max);
            else if (avg <= 0 && q > min)
                q = std::max(q + (avg - 5) / 2, min);
            // Not std::clamp: with min above max the result is max.
            q = std::min(std::max(q, min), max);
            quality_ = static_cast<std::uint32_t>(q);
            if (d > budget_) {
                overFrames_ += 1;
                overTime_ += static_cast<std::uint32_t>(d - budget_);
            }
        }
        completed_.clear();
    }
    return {static_cast<std::int32_t>(quality_.get()), 255};
}

} // namespace vx::nazo::vx3::encoder
