#pragma once
// Makes a device's head groups, each over the head-group protocol its chip family uses.

#include "core/device/protocol/DeviceRecords.h"
#include "core/device/topology/HeadGroup.h"
#include "core/device/topology/HeadGroupManagementProtocolFactory.h"
#include "core/device/topology/SDMOutputFinder.h"

#include <memory>

namespace vx::nazo::vx3::device {

class HeadGroupFactory {
public:
    virtual ~HeadGroupFactory() = default;
    // The policy factory, the outputs and the finder are not owned and must outlive the group.
    virtual std::unique_ptr<HeadGroup> create(std::uint8_t group,
                                              IHeadOutputMappingPolicyFactory& policyFactory,
                                              const OutputList& outputs,
                                              const SDMOutputFinder& finder) = 0;
};

class DefaultHeadGroupFactory : public HeadGroupFactory {
public:
    // The channel is not owned.
    DefaultHeadGroupFactory(ManagementProtocolIo& io,
                            std::unique_ptr<HeadGroupManagementProtocolFactory> protocolFactory)
        : io_(io), protocolFactory_(std::move(protocolFactory)) {}

    // The protocol is always asked with option 1: the group follows the adapter's changes.
    std::unique_ptr<HeadGroup> create(std::uint8_t group,
                                      IHeadOutputMappingPolicyFactory& policyFactory,
                                      const OutputList& outputs,
                                      const SDMOutputFinder& finder) override;

private:
    ManagementProtocolIo& io_;
    std::unique_ptr<HeadGroupManagementProtocolFactory> protocolFactory_;
};

std::unique_ptr<DefaultHeadGroupFactory> createDefaultHeadGroupFactory(ManagementProtocolIo& io,
                                                                       const DeviceConfig& config,
                                                                       ChipFamily chipFamily);

} // namespace vx::nazo::vx3::device
