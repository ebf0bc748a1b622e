/*
 * Combines several policies into one by taking the smallest quality and the smallest maximum
 * separately, so the two values returned can come from different members. The frame notifications
 * go to the members in list order with unchanged arguments, which lets a member learn from frames
 * whose quality another one decided. The cycling policy's constructor is here too; it takes no
 * part in the combining.
 */
#include "core/encoder/quality/CompositeQualityPolicy.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

CompositeQualityPolicy::CompositeQualityPolicy(std::vector<std::unique_ptr<IQualityPolicy>> members)
    : Identity("CompositeQualityPolicy", {}, nullptr), Logged("CompositeQualityPolicy"),
      members_(std::move(members)), quality_(this, "Quality", 128) {}

QualityDecision CompositeQualityPolicy::decide(const QualityInput& input) {
    // An empty list returns this start value, which sets no limit. Members answering {120, 255}
    // and {180, 180} give {120, 180}.
    QualityDecision result{255, 255};
    for (const auto& member : members_) {
        const QualityDecision decision = member->decide(input);
        result.quality = std::min(result.quality, decision.quality);
        result.maximum = std::min(result.maximum, decision.maximum);
    }
    return result;
}

void CompositeQualityPolicy::frameQueued(std::uint32_t id, const QualityInput& input,
                                         const QualityDecision& used) {
    for (const auto& member : members_)
        member->frameQueued(id, input, used);
}

void CompositeQualityPolicy::frameSent(std::uint32_t id) {
    for (const auto& member : members_)
        member->frameSent(id);
}

void CompositeQualityPolicy::frameCompleted(std::uint32_t id) {
    for (const auto& member : members_)
        member->frameCompleted(id);
}

CyclingQualityPolicy::CyclingQualityPolicy(std::vector<std::uint8_t> qualities)
    : qualities_(std::move(qualities)) {
    // decide indexes the list and frameCompleted takes a remainder by its size, so neither can
    // work on an empty one.
    if (qualities_.empty())
        throw std::invalid_argument("a cycling quality policy needs at least one quality");
}

} // namespace vx::nazo::vx3::encoder
