#pragma once
// The priority policy with the single-display rule of adapters whose head 0 can drive one
// monitor with an extended pixel clock: while only one monitor is present, an output that can
// use that clock gets the adapter to itself; with more monitors, such outputs are restricted to
// the ordinary clock.

#include "core/device/topology/OutputPriorityHeadOutputMappingPolicy.h"
#include "core/device/topology/SDMOutputFinder.h"

namespace vx::nazo::vx3::device {

class SDMHeadOutputMappingPolicy : public OutputPriorityHeadOutputMappingPolicy {
public:
    // Four or more outputs are an assertion failure.
    SDMHeadOutputMappingPolicy(const OutputList& outputs, const SDMOutputFinder& finder,
                               std::uint8_t headCount,
                               std::unique_ptr<IPrioritiesPriovider> priorities);

    std::unique_ptr<OutputAssignment> map(const OutputAssignment& assignment,
                                          std::uint8_t output) override;
    bool requiresRemap(const OutputAssignment& assignment) override;

private:
    bool isSdmOutput(std::uint8_t id) const;
    void updateRestrictions();

    std::uint8_t headCount_;
    const SDMOutputFinder& finder_;
};

} // namespace vx::nazo::vx3::device
