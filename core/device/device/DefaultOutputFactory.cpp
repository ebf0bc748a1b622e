/*
 * Assembles one output in two steps: first a management protocol for the given output index over
 * the caller's channel, then the output that takes over both that protocol and the mode filter.
 */
#include "core/device/device/DefaultOutputFactory.h"

#include "core/device/protocol/OutputManagementProtocolImpl.h"
#include "core/device/topology/OutputImpl.h"

namespace vx::nazo::vx3::device {

namespace output_factory {
// The output's own protocol follows its plug events and switches them on.
constexpr std::int32_t FollowPlugEvents = 1;
} // namespace output_factory

std::unique_ptr<Output>
DefaultOutputFactory::create(const DeviceConfig& config, ManagementProtocolIo& io,
                             std::uint8_t output, sys::Sender& messageQueue,
                             std::unique_ptr<DeviceDependentModeFilter> filter) {
    std::unique_ptr<OutputManagementProtocol> protocol =
        createOutputManagementProtocol(io, output, messageQueue, output_factory::FollowPlugEvents);
    // Both pointers are empty after these moves, so neither may be used here later.
    return std::make_unique<OutputImpl>(config, std::move(protocol), output, std::move(filter));
}

} // namespace vx::nazo::vx3::device
