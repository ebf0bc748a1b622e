#pragma once
// What the device's tests read of an output assignment, which the product does not offer.

#include "core/device/topology/OutputAssignment.h"

namespace vx::nazo::vx3::device {

struct OutputAssignmentTestAccess {
    static const std::map<std::uint8_t, std::uint8_t>& outputHead(const OutputAssignment& object) {
        return object.outputHead_;
    }
    static const std::set<std::uint8_t>& activeOutputs(const OutputAssignment& object) {
        return object.activeOutputs_;
    }
};

} // namespace vx::nazo::vx3::device
