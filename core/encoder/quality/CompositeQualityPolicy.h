#pragma once
// Several policies asked in turn: the smallest quality and the smallest maximum win.

#include "core/encoder/quality/QualityTypes.h"
#include "core/sys/instrumentation/Instrumented.h"
#include "core/sys/logger/Logged.h"

#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class CompositeQualityPolicy final : public IQualityPolicy,
                                     public sys::Logger::Logged,
                                     public sys::instrumentation::Instrumented {
public:
    explicit CompositeQualityPolicy(std::vector<std::unique_ptr<IQualityPolicy>> members);

    QualityDecision decide(const QualityInput& input) override;
    void frameQueued(std::uint32_t id, const QualityInput& input,
                     const QualityDecision& used) override;
    void frameSent(std::uint32_t id) override;
    void frameCompleted(std::uint32_t id) override;

private:
    std::vector<std::unique_ptr<IQualityPolicy>> members_;
    sys::instrumentation::Counter32 quality_;
};

// Cycles through fixed qualities, one step per completed frame; for measurements.
class CyclingQualityPolicy final : public IQualityPolicy {
public:
    // An empty list is refused with std::invalid_argument.
    explicit CyclingQualityPolicy(std::vector<std::uint8_t> qualities);

    QualityDecision decide(const QualityInput&) override { return {qualities_[index_], 255}; }
    void frameQueued(std::uint32_t, const QualityInput&, const QualityDecision&) override {}
    void frameSent(std::uint32_t) override {}
    void frameCompleted(std::uint32_t) override { index_ = (index_ + 1) % qualities_.size(); }

private:
    std::vector<std::uint8_t> qualities_;
    std::size_t index_ = 0;
};

} // namespace vx::nazo::vx3::encoder
