#pragma once
// A set of heads and the outputs they may drive. Groups share no head and no output; within a
// group any head can drive any output. The device asks each group to resolve its part of every
// assignment it applies and merges the answers.

#include "core/device/protocol/OutputManagementProtocol.h"
#include "core/device/topology/HeadOutputMappingPolicy.h"
#include "core/device/topology/OutputAssignment.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <memory>
#include <stdexcept>

namespace vx::nazo::vx3::device {

class HeadGroup : public sys::EventTemplate<OutputStateChangedEvent>::Source {
public:
    class InvalidHeadGroupException : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    // The device's current values for the group's heads and outputs, with heads freed where
    // monitors left and given where monitors came.
    virtual std::unique_ptr<OutputAssignment> resolve(const OutputAssignment& assignment) = 0;
    // The device's outputs; the group keeps those that belong to it.
    virtual void setOutputs(const OutputList& outputs) = 0;
};

} // namespace vx::nazo::vx3::device
