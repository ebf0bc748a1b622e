#pragma once
// Maps by the priority the adapter reports for each output. A Korren group has one head: a
// newly mapped output takes it from an output of higher reported priority, and a freed head
// goes to the output of lowest reported priority that has, or may have, a monitor.

#include "core/device/topology/HeadOutputMappingPolicy.h"

namespace vx::nazo::vx3::device {

class KorrenOutputPriorityHeadOutputMappingPolicy : public HeadOutputMappingPolicy {
public:
    explicit KorrenOutputPriorityHeadOutputMappingPolicy(const OutputList& outputs)
        : outputs_(outputs) {}

    std::unique_ptr<OutputAssignment> map(const OutputAssignment& assignment,
                                          std::uint8_t output) override;
    std::unique_ptr<OutputAssignment> unmap(const OutputAssignment& assignment,
                                            std::uint8_t output) override;
    bool requiresRemap(const OutputAssignment&) override { return false; }

private:
    // Ascending by the reported priority byte.
    std::vector<Output*> order() const;

    const OutputList& outputs_;
};

} // namespace vx::nazo::vx3::device
