/*
 * Moves a head between outputs by comparing their priority bytes. Both entry points clone the
 * assignment, edit the clone and walk the list that order() builds: map from the high end down to
 * its target, unmap from the low end up. Priorities and monitor presence are read from the outputs
 * on each call, not cached.
 */
#include "core/device/topology/KorrenOutputPriorityHeadOutputMappingPolicy.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>

namespace vx::nazo::vx3::device {

// Null entries are skipped, and the stable sort leaves outputs of equal priority in list order.
std::vector<Output*> KorrenOutputPriorityHeadOutputMappingPolicy::order() const {
    std::vector<std::pair<std::uint8_t, Output*>> keyed;
    for (const auto& output : outputs_)
        if (output)
            keyed.emplace_back(output->priority(), output.get());
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    std::vector<Output*> sorted;
    for (const auto& entry : keyed)
        sorted.push_back(entry.second);
    return sorted;
}

std::unique_ptr<OutputAssignment>
KorrenOutputPriorityHeadOutputMappingPolicy::map(const OutputAssignment& assignment,
                                                 std::uint8_t output) {
    auto result = assignment.clone();
    if (result->headsInUse() > 1)
        VX_ASSERT_FAILED("at most one head in use");
    Output* target = findOutput(outputs_, output);
    if (target == nullptr)
        VX_ASSERT_FAILED("mapped output belongs to the group");
    const bool present = target != nullptr && target->isMonitorPresent();
    if (result->headsInUse() > 0) {
        const std::vector<Output*> sorted = order();
        const auto found = std::find(sorted.begin(), sorted.end(), target);
        if (found == sorted.end())
            VX_ASSERT_FAILED("mapped output in the priority order");
        // Looks only at outputs sorted after the target and frees the first one holding a head.
        // With bytes A 1, B 2 and C 3, mapping B takes the head from C, but if A holds it the walk
        // stops at B and nothing is released.
        for (auto it = sorted.rbegin(); it != sorted.rend() && *it != target; ++it) {
            const auto id = static_cast<std::uint8_t>((*it)->id());
            if (result->headOf(id) != OutputAssignment::None) {
                result->release(id);
                break;
            }
        }
        // The result is not checked: when an output sorted before the target keeps the only head,
        // there is none free and the assignment comes back unchanged.
        result->allocateHead(output, present);
    } else if (!result->allocateHead(output, present)) {
        VX_ASSERT_FAILED("a free head for the mapped output");
    }
    return result;
}

std::unique_ptr<OutputAssignment>
KorrenOutputPriorityHeadOutputMappingPolicy::unmap(const OutputAssignment& assignment,
                                                   std::uint8_t output) {
    auto result = assignment.clone();
    result->release(output);
    for (Output* candidate : order()) {
        if (!result->hasFreeHead())
            break;
        const auto id = static_cast<std::uint8_t>(candidate->id());
        // The output just released is passed over, or it could win its own head straight back.
        if (id == output || result->headOf(id) != OutputAssignment::None)
            continue;
        const bool present = candidate->isMonitorPresent();
        // An output of unknown presence may take the head, but is not marked active.
        if (present || candidate->isPresenceUnknown())
            result->allocateHead(id, present);
    }
    return result;
}

} // namespace vx::nazo::vx3::device
