#pragma once
// Chooses a device's mapping policy: the single-display rule for SDM-capable adapters with more
// than one head, the adapter-reported priorities for Korren, connector priorities otherwise.

#include "core/device/device/ChipFamily.h"
#include "core/device/protocol/DeviceRecords.h"
#include "core/device/topology/HeadOutputMappingPolicy.h"
#include "core/device/topology/OutputPriorities.h"

#include <string>

namespace vx::nazo::vx3::device {

class HeadOutputMappingPolicyFactory : public IHeadOutputMappingPolicyFactory {
public:
    // The configuration is not owned; it is read while the device's head groups are built.
    HeadOutputMappingPolicyFactory(const DeviceConfig& config,
                                   std::unique_ptr<IOutputProrityProviderFactory> priorityFactory,
                                   ChipFamily chipFamily, std::string connectionName);

    std::unique_ptr<HeadOutputMappingPolicy> create(const OutputList& outputs,
                                                    const SDMOutputFinder& finder) override;

private:
    const DeviceConfig& config_;
    std::unique_ptr<IOutputProrityProviderFactory> priorityFactory_;
    ChipFamily chipFamily_;
    std::string connectionName_;
};

} // namespace vx::nazo::vx3::device
