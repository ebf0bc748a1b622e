/*
 * Picks the mapping policy for a head group from the device configuration and the chip family. The
 * tests run in a fixed order and the first match wins; the Korren policy is what remains.
 */
#include "core/device/topology/HeadOutputMappingPolicyFactory.h"

#include "core/device/topology/KorrenOutputPriorityHeadOutputMappingPolicy.h"
#include "core/device/topology/SDMHeadOutputMappingPolicy.h"

namespace vx::nazo::vx3::device {

HeadOutputMappingPolicyFactory::HeadOutputMappingPolicyFactory(
    const DeviceConfig& config, std::unique_ptr<IOutputProrityProviderFactory> priorityFactory,
    ChipFamily chipFamily, std::string connectionName)
    : config_(config), priorityFactory_(std::move(priorityFactory)), chipFamily_(chipFamily),
      connectionName_(std::move(connectionName)) {}

std::unique_ptr<HeadOutputMappingPolicy>
HeadOutputMappingPolicyFactory::create(const OutputList& outputs, const SDMOutputFinder& finder) {
    // The SDM and connector policies take this over; the Korren one goes by the priority of the
    // outputs themselves.
    auto priorities = priorityFactory_->create(connectionName_);
    // Tested before the chip family, so an SDM-capable Korren adapter with 2 heads gets this
    // policy, and with 1 head goes on to the next test.
    if (config_.sdmCapable && config_.headCount > 1)
        return std::make_unique<SDMHeadOutputMappingPolicy>(outputs, finder, config_.headCount,
                                                            std::move(priorities));
    if (chipFamily_ != ChipFamily::Korren)
        return std::make_unique<OutputPriorityHeadOutputMappingPolicy>(outputs,
                                                                       std::move(priorities));
    return std::make_unique<KorrenOutputPriorityHeadOutputMappingPolicy>(outputs);
}

} // namespace vx::nazo::vx3::device
