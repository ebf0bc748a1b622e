/*
 * Builds head groups in two steps: a protocol factory is set up with the device's head and output
 * counts, then asked for one protocol per group created.
 */
#include "core/device/topology/HeadGroupFactory.h"

#include "core/device/topology/HeadGroupImpl.h"

namespace vx::nazo::vx3::device {

std::unique_ptr<HeadGroup>
DefaultHeadGroupFactory::create(std::uint8_t group, IHeadOutputMappingPolicyFactory& policyFactory,
                                const OutputList& outputs, const SDMOutputFinder& finder) {
    // A null protocol makes the group's constructor throw InvalidHeadGroupException.
    return std::make_unique<HeadGroupImpl>(protocolFactory_->create(io_, group, 1), policyFactory,
                                           outputs, finder);
}

std::unique_ptr<DefaultHeadGroupFactory> createDefaultHeadGroupFactory(ManagementProtocolIo& io,
                                                                       const DeviceConfig& config,
                                                                       ChipFamily chipFamily) {
    // The result keeps a reference to io, so the channel must outlive it.
    return std::make_unique<DefaultHeadGroupFactory>(
        io, std::make_unique<GenericHeadGroupManagementProtocolFactory>(
                config.headCount, config.outputCount, chipFamily));
}

} // namespace vx::nazo::vx3::device
