#pragma once
// A head group over its management protocol and mapping policy. resolve and setOutputs run on
// the thread that applies the device's assignment; the protocol's change event arrives on the
// channel's event thread and only records the new output numbers, under the group's lock.

#include "core/device/protocol/HeadGroupManagementProtocol.h"
#include "core/device/topology/HeadGroup.h"
#include "core/device/topology/SDMOutputFinder.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <vector>

namespace vx::nazo::vx3::device {

class HeadGroupImpl : public HeadGroup,
                      public sys::EventTemplate<HeadGroupChagedEvent>::Handler,
                      public sys::Logger::Logged {
public:
    // InvalidHeadGroupException "Head group creation failed" when the protocol reports no heads
    // or no outputs. The finder is not owned.
    HeadGroupImpl(std::unique_ptr<HeadGroupManagementProtocol> protocol,
                  IHeadOutputMappingPolicyFactory& policyFactory, const OutputList& outputs,
                  const SDMOutputFinder& finder);
    ~HeadGroupImpl() override;

    std::unique_ptr<OutputAssignment> resolve(const OutputAssignment& assignment) override;
    void setOutputs(const OutputList& outputs) override;

    void handle(const sys::EventTemplate<HeadGroupChagedEvent>::Source* source,
                const HeadGroupChagedEvent& event) override;

    std::vector<std::uint8_t> outputIds() const;

private:
    // From the numbers last applied, so that the map and the output list always agree.
    void buildGroupMap();
    // Takes the latest reported numbers and keeps the outputs whose number is one of them.
    void keepOwnOutputs();

    std::unique_ptr<HeadGroupManagementProtocol> protocol_;
    std::unique_ptr<OutputAssignment> groupMap_;
    std::unique_ptr<HeadOutputMappingPolicy> policy_;
    OutputList outputs_;
    std::vector<std::uint32_t> headIds_;
    // The latest numbers the protocol reported; replaced on the channel's thread.
    mutable sys::CriticalSection outputIdsLock_;
    std::vector<std::uint8_t> outputIds_;
    // The numbers the output list and the map were last built from; assignment thread only.
    std::vector<std::uint8_t> appliedOutputIds_;
    bool outputsChanged_ = false;
    // Last: a constructor that throws ends the subscription before the state its handler uses.
    std::unique_ptr<sys::EventTemplate<HeadGroupChagedEvent>::Listen> protocolListen_;
};

} // namespace vx::nazo::vx3::device
