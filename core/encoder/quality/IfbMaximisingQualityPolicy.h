#pragma once
// The frame-store heads' policy: steers the largest utilisation of the adapter's limits toward
// 0.9 and caps the frame's maximum at its own quality.

#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"

namespace vx::nazo::vx3::encoder {

class IfbMaximisingQualityPolicy final : public IQualityPolicy,
                                         public sys::Logger::Logged,
                                         public sys::instrumentation::Instrumented {
public:
    IfbMaximisingQualityPolicy();

    QualityDecision decide(const QualityInput& input) override;
    void frameQueued(std::uint32_t, const QualityInput&, const QualityDecision&) override {}
    void frameSent(std::uint32_t) override {}
    void frameCompleted(std::uint32_t) override {}

private:
    sys::instrumentation::Counter32 quality_;
};

} // namespace vx::nazo::vx3::encoder
