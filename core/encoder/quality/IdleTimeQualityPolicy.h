#pragma once
// Raises or lowers quality by the time the device stays idle within each frame's budget: the
// budget is a frame at the target rate, the time a frame takes runs from its queuing (or the
// previous completion, when frames overlap) to its completion.

#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/time/Clock.h"
#include "core/sys/time/SlidingWindowAverage.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace vx::nazo::vx3::encoder {

class IdleTimeQualityPolicy final : public IQualityPolicy,
                                    public sys::Logger::Logged,
                                    public sys::instrumentation::Instrumented {
public:
    // Frames that never complete are forgotten once this many newer ones wait.
    static constexpr std::size_t kMaxOutstanding = 64;

    // The clock outlives the policy.
    IdleTimeQualityPolicy(const sys::Clock& clock, std::shared_ptr<IQualityBounds> bounds);

    QualityDecision decide(const QualityInput& input) override;
    void frameQueued(std::uint32_t id, const QualityInput& input,
                     const QualityDecision& used) override;
    void frameSent(std::uint32_t) override {}
    void frameCompleted(std::uint32_t id) override;

private:
    // The tests' view of its state.
    friend struct IdleTimeQualityPolicyTestAccess;

    const sys::Clock& clock_;
    std::shared_ptr<IQualityBounds> bounds_;
    std::deque<std::pair<std::uint32_t, std::int64_t>> outstanding_;
    std::vector<std::int64_t> completed_;
    SlidingWindowAverage<std::int32_t, 6> idle_;
    std::uint32_t lastQueued_ = 0;
    std::int32_t budget_ = 32;
    bool dropping_ = false;
    sys::instrumentation::Level32 averageIdle_;
    sys::instrumentation::Counter32 quality_;
    sys::instrumentation::Counter32 targetFrameRate_;
    sys::instrumentation::Counter32 frameLag_;
    sys::instrumentation::Counter32 overFrames_;
    sys::instrumentation::Counter32 overTime_;
};

} // namespace vx::nazo::vx3::encoder
