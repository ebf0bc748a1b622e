/*
 * Gives a lone extended-clock monitor the adapter to itself and otherwise leaves the choice to the
 * priority mapping. Construction and every map end by refreshing the restriction flags, so that
 * these follow the number of monitors present. The outputs and the finder are held by reference
 * and must outlive the policy.
 */
#include "core/device/topology/SDMHeadOutputMappingPolicy.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::device {

SDMHeadOutputMappingPolicy::SDMHeadOutputMappingPolicy(
    const OutputList& outputs, const SDMOutputFinder& finder, std::uint8_t headCount,
    std::unique_ptr<IPrioritiesPriovider> priorities)
    : OutputPriorityHeadOutputMappingPolicy(outputs, std::move(priorities)), headCount_(headCount),
      finder_(finder) {
    if (outputs.size() >= 4)
        VX_ASSERT_FAILED("fewer than four outputs for the single-display rule");
    updateRestrictions();
}

bool SDMHeadOutputMappingPolicy::isSdmOutput(std::uint8_t id) const {
    Output* output = findOutput(outputs(), id);
    return output != nullptr && finder_.isSdmOutput(*output);
}

std::unique_ptr<OutputAssignment>
SDMHeadOutputMappingPolicy::map(const OutputAssignment& assignment, std::uint8_t output) {
    std::unique_ptr<OutputAssignment> result;
    if (headCount_ > 1 && presentMonitorCount(outputs()) == 1 && isSdmOutput(output)) {
        auto alone = assignment.clone();
        for (const auto& each : outputs())
            alone->release(static_cast<std::uint8_t>(each->id()));
        Output* target = findOutput(outputs(), output);
        if (target != nullptr && finder_.isRequestedModeSdm(*target)) {
            // All listed outputs are released by now, so the base policy's search for an output to
            // displace is not needed.
            alone->allocateHead(output, true);
            result = std::move(alone);
        } else {
            result = OutputPriorityHeadOutputMappingPolicy::map(*alone, output);
        }
    } else {
        result = OutputPriorityHeadOutputMappingPolicy::map(assignment, output);
    }
    updateRestrictions();
    return result;
}

bool SDMHeadOutputMappingPolicy::requiresRemap(const OutputAssignment& assignment) {
    // The exclusive arrangement needs more than one head and exactly one monitor; with no monitor
    // or with two the answer is false.
    if (headCount_ <= 1 || presentMonitorCount(outputs()) != 1)
        return false;
    for (const auto& output : outputs()) {
        const auto id = static_cast<std::uint8_t>(output->id());
        if (assignment.headOf(id) != OutputAssignment::None && finder_.isSdmOutput(*output))
            return true;
    }
    return false;
}

void SDMHeadOutputMappingPolicy::updateRestrictions() {
    // A single head also lifts the restriction, however many monitors there are. Outputs without a
    // monitor keep their previous flag.
    const bool single = presentMonitorCount(outputs()) == 1 || headCount_ == 1;
    for (const auto& output : outputs())
        if (output->isMonitorPresent())
            output->setRestricted(!single && finder_.isSdmOutput(*output));
}

} // namespace vx::nazo::vx3::device
