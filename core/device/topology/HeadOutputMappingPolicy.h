#pragma once
// Decides which output gets a head and which loses one, one output at a time. Policies leave
// the assignment they are given unchanged and return a new one; they run on the thread that
// resolves the device's assignment and keep no lock.

#include "core/device/topology/Output.h"
#include "core/device/topology/OutputAssignment.h"

#include <memory>
#include <vector>

namespace vx::nazo::vx3::device {

class SDMOutputFinder;

using OutputList = std::vector<std::shared_ptr<Output>>;

class HeadOutputMappingPolicy {
public:
    virtual ~HeadOutputMappingPolicy() = default;
    // Gives the output a head.
    virtual std::unique_ptr<OutputAssignment> map(const OutputAssignment& assignment,
                                                  std::uint8_t output) = 0;
    // Takes the output's head away.
    virtual std::unique_ptr<OutputAssignment> unmap(const OutputAssignment& assignment,
                                                    std::uint8_t output) = 0;
    // The outputs must be mapped again even where they hold a head.
    virtual bool requiresRemap(const OutputAssignment& assignment) = 0;
};

class IHeadOutputMappingPolicyFactory {
public:
    virtual ~IHeadOutputMappingPolicyFactory() = default;
    // The list and the finder are not owned and must outlive the policy: the head group keeps
    // the list, the device the finder.
    virtual std::unique_ptr<HeadOutputMappingPolicy> create(const OutputList& outputs,
                                                            const SDMOutputFinder& finder) = 0;
};

// The output of the list with that id, or null.
Output* findOutput(const OutputList& outputs, std::uint8_t id);
// How many outputs of the list have their monitor present.
std::size_t presentMonitorCount(const OutputList& outputs);

} // namespace vx::nazo::vx3::device
