#pragma once
// Maps by connector priority: the least preferred output loses its head first and gets one
// last; after every change head 0 is moved to the VGA output, else to the DVI-I output.

#include "core/device/topology/HeadOutputMappingPolicy.h"
#include "core/device/topology/OutputPriorities.h"
#include "core/monitor/modes/DisplayMode.h"

namespace vx::nazo::vx3::device {

class OutputPriorityHeadOutputMappingPolicy : public HeadOutputMappingPolicy {
public:
    OutputPriorityHeadOutputMappingPolicy(const OutputList& outputs,
                                          std::unique_ptr<IPrioritiesPriovider> priorities);

    std::unique_ptr<OutputAssignment> map(const OutputAssignment& assignment,
                                          std::uint8_t output) override;
    std::unique_ptr<OutputAssignment> unmap(const OutputAssignment& assignment,
                                            std::uint8_t output) override;
    bool requiresRemap(const OutputAssignment&) override { return false; }

    // The outputs from the least preferred to the most preferred: by connector rank, then best
    // mode, then highest pixel clock, then the lower output number.
    std::vector<Output*> sortedOutputs() const;
    // The greatest mode at 24 bits per pixel of the monitor's timings; zero without a monitor.
    static sys::DisplayMode bestMode(Output& output);

protected:
    const OutputList& outputs() const { return outputs_; }

private:
    void fixHeadZero(OutputAssignment& result) const;

    const OutputList& outputs_;
    std::unique_ptr<IPrioritiesPriovider> priorities_;
};

} // namespace vx::nazo::vx3::device
