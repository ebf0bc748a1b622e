#pragma once
// Video on very large frames: lowers quality by 30 while the video plays below 29.5 frames per
// second, undoes a drop that did not raise the rate by 0.25, and raises quality by 5 while the
// video plays faster. Each step follows a full window of 10 frame-rate samples.

#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/SlidingWindowAverage.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

class UhdVideoQualityPolicy final : public IQualityPolicy,
                                    public sys::Logger::Logged,
                                    public sys::instrumentation::Instrumented {
public:
    explicit UhdVideoQualityPolicy(std::shared_ptr<IQualityBounds> bounds);

    // Asked for video frames only.
    QualityDecision decide(const QualityInput& input) override;
    void frameQueued(std::uint32_t id, const QualityInput& input,
                     const QualityDecision& used) override;
    void frameSent(std::uint32_t) override {}
    void frameCompleted(std::uint32_t) override {}

    std::int32_t offset() const { return offset_; }

private:
    enum class Step { None, Drop, Undo, Keep, Raise };

    float average() const;
    Step classify(std::int32_t min, std::int32_t q) const;
    std::int32_t step(std::int32_t max, std::int32_t min, std::int32_t q);

    std::shared_ptr<IQualityBounds> bounds_;
    SlidingWindowAverage<float, 10> window_;
    float ref_ = 0.0f;
    std::int32_t offset_ = 0;
    bool justDropped_ = false;
    bool inVideo_ = false;
    sys::instrumentation::Counter32 quality_;
    sys::instrumentation::Counter32 fps_;
    sys::instrumentation::Level32 deltaFps_;
};

} // namespace vx::nazo::vx3::encoder
