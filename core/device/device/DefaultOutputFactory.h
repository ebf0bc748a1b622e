#pragma once
// Makes a device's outputs: each over its own output management protocol, which follows the
// output's plug events.

#include "core/device/protocol/DeviceRecords.h"
#include "core/device/protocol/ManagementProtocolIo.h"
#include "core/device/topology/ModeFilters.h"
#include "core/device/topology/Output.h"
#include "core/sys/engines/MessageQueue.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::device {

class OutputFactory {
public:
    virtual ~OutputFactory() = default;
    // The channel and the message queue are not owned and outlive the output.
    virtual std::unique_ptr<Output> create(const DeviceConfig& config, ManagementProtocolIo& io,
                                           std::uint8_t output, sys::Sender& messageQueue,
                                           std::unique_ptr<DeviceDependentModeFilter> filter) = 0;
};

class DefaultOutputFactory : public OutputFactory {
public:
    std::unique_ptr<Output> create(const DeviceConfig& config, ManagementProtocolIo& io,
                                   std::uint8_t output, sys::Sender& messageQueue,
                                   std::unique_ptr<DeviceDependentModeFilter> filter) override;
};

} // namespace vx::nazo::vx3::device
