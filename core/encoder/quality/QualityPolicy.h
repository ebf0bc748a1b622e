#pragma once
// The policy of compressed-stream heads without a frame store: the video policy decides video
// on very large frames when there is one, the default policy everything else. Both learn from
// every frame.

#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

class QualityPolicy final : public IQualityPolicy,
                            public sys::Logger::Logged,
                            public sys::instrumentation::Instrumented {
public:
    // A missing default policy is reported as a broken contract and refused with
    // std::invalid_argument; the video policy may be null.
    QualityPolicy(std::unique_ptr<IQualityPolicy> defaultPolicy,
                  std::unique_ptr<IQualityPolicy> videoPolicy);

    QualityDecision decide(const QualityInput& input) override;
    void frameQueued(std::uint32_t id, const QualityInput& input,
                     const QualityDecision& used) override;
    void frameSent(std::uint32_t id) override;
    void frameCompleted(std::uint32_t id) override;

private:
    // The tests' view of its state.
    friend struct QualityPolicyTestAccess;

    std::unique_ptr<IQualityPolicy> default_;
    std::unique_ptr<IQualityPolicy> video_;
    sys::instrumentation::Counter32 quality_;
    sys::instrumentation::Counter32 isUhdVideoMode_;
    sys::instrumentation::Counter32 renderId_;
};

} // namespace vx::nazo::vx3::encoder
