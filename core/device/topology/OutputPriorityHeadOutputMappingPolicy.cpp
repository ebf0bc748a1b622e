/*
 * Decides which outputs keep a head when there are not enough for all. map gives the requested
 * output a free head or takes one from a less preferred output; unmap hands free heads to present
 * monitors, the most preferred first. Both work on a clone, so the caller's assignment is
 * untouched, and both end by settling head 0. The list of outputs is held by reference and read
 * anew at each call, so it must outlive the policy.
 */
#include "core/device/topology/OutputPriorityHeadOutputMappingPolicy.h"

#include "core/monitor/edid/Edid.h"

#include <algorithm>

namespace vx::nazo::vx3::device {

// Null entries are skipped. The list keeps ownership, so the result must not be used after its
// entry is gone.
Output* findOutput(const OutputList& outputs, std::uint8_t id) {
    for (const auto& output : outputs)
        if (output && output->id() == id)
            return output.get();
    return nullptr;
}

std::size_t presentMonitorCount(const OutputList& outputs) {
    std::size_t count = 0;
    for (const auto& output : outputs)
        count += output && output->isMonitorPresent() ? 1 : 0;
    return count;
}

namespace {

std::uint8_t priorityPolicyOutputId(const Output& output) {
    return static_cast<std::uint8_t>(output.id());
}

// The id of the first output of the kind, or 255.
std::uint8_t firstOutputOfKind(const OutputList& outputs, std::uint32_t kind) {
    for (const auto& output : outputs)
        if (output && output->outputType() == kind)
            return priorityPolicyOutputId(*output);
    return OutputAssignment::None;
}

} // namespace

OutputPriorityHeadOutputMappingPolicy::OutputPriorityHeadOutputMappingPolicy(
    const OutputList& outputs, std::unique_ptr<IPrioritiesPriovider> priorities)
    : outputs_(outputs), priorities_(std::move(priorities)) {}

sys::DisplayMode OutputPriorityHeadOutputMappingPolicy::bestMode(Output& output) {
    if (!output.isMonitorPresent())
        return {};
    const OutputTimings offered = output.getVideoTimings();
    if (offered.timings.empty())
        return {};
    const sys::DisplayModes modes = sys::Edid::modesAtDepth(offered.timings, 24);
    // Taking the last entry relies on modesAtDepth returning the modes in ascending order. A
    // monitor without a 24-bit timing ranks like no monitor.
    return modes.empty() ? sys::DisplayMode{} : modes.back();
}

// Every key is read once: the best mode reads the monitor's EDID.
std::vector<Output*> OutputPriorityHeadOutputMappingPolicy::sortedOutputs() const {
    struct Key {
        Output* output;
        std::uint32_t rank;
        sys::DisplayMode best;
        std::uint32_t clock;
        std::uint32_t id;
    };
    std::vector<Key> keys;
    for (const auto& output : outputs_)
        if (output)
            keys.push_back({output.get(), priorities_->priority(output->outputType()),
                            bestMode(*output), output->highestPixelClock(), output->id()});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& x, const Key& y) {
        if (x.rank != y.rank)
            return x.rank < y.rank;
        if (!(x.best == y.best))
            return x.best < y.best;
        if (x.clock != y.clock)
            return x.clock < y.clock;
        // Reversed against the other keys: of outputs 1 and 2, otherwise equal, 2 comes first and
        // 1 counts as preferred.
        return y.id < x.id;
    });
    std::vector<Output*> sorted;
    for (const Key& key : keys)
        sorted.push_back(key.output);
    return sorted;
}

std::unique_ptr<OutputAssignment>
OutputPriorityHeadOutputMappingPolicy::map(const OutputAssignment& assignment,
                                           std::uint8_t output) {
    auto result = assignment.clone();
    // When allocation fails, the walk starts at the least preferred output. With the order 3, 1, 2
    // and heads on 1 and 3, a request for 2 takes the head of 3.
    if (!result->allocateHead(output, true)) {
        for (Output* candidate : sortedOutputs()) {
            const std::uint8_t id = priorityPolicyOutputId(*candidate);
            // Outputs after this one are preferred to it and keep their heads, so the request can
            // end without a head.
            if (id == output)
                break;
            if (result->headOf(id) == OutputAssignment::None)
                continue;
            result->release(id);
            result->allocateHead(output, true);
            break;
        }
    }
    fixHeadZero(*result);
    return result;
}

std::unique_ptr<OutputAssignment>
OutputPriorityHeadOutputMappingPolicy::unmap(const OutputAssignment& assignment,
                                             std::uint8_t output) {
    auto result = assignment.clone();
    result->release(output);
    const std::vector<Output*> sorted = sortedOutputs();
    for (auto it = sorted.rbegin(); it != sorted.rend() && result->hasFreeHead(); ++it) {
        const std::uint8_t id = priorityPolicyOutputId(**it);
        // The output just released must not win its head straight back, even while its monitor is
        // still present.
        if (id == output || !(*it)->isMonitorPresent())
            continue;
        if (result->headOf(id) == OutputAssignment::None)
            result->allocateHead(id, true);
    }
    fixHeadZero(*result);
    return result;
}

// Head 0 drives the VGA output when that has a head, else the DVI-I output when that has one;
// otherwise head 0 is freed for them by moving its output to the first free head.
void OutputPriorityHeadOutputMappingPolicy::fixHeadZero(OutputAssignment& result) const {
    const std::uint8_t vga = firstOutputOfKind(outputs_, ConnectorKind::Vga);
    const std::uint8_t dvi = firstOutputOfKind(outputs_, ConnectorKind::DviI);
    if (vga != OutputAssignment::None) {
        if (result.makePrimary(result.headOf(vga)))
            return;
        if (dvi == OutputAssignment::None) {
            result.makePrimary(result.firstFreeHead());
            return;
        }
    }
    // With neither connector there is nothing to reserve head 0 for, and the assignment stays as
    // it is.
    if (vga == OutputAssignment::None && dvi == OutputAssignment::None)
        return;
    if (!result.makePrimary(result.headOf(dvi)))
        result.makePrimary(result.firstFreeHead());
}

} // namespace vx::nazo::vx3::device
