#pragma once
// The channels to a device simulator over this machine's transports: named-pipe clients for
// pipe simulators, TCP streams (with or without atoms) for TCP simulators.

#include "core/platform/usb/simulators/SimulatorChannels.h"

namespace vx::sys::usb {

class SystemSimulatorChannels : public ISimulatorChannelFactory {
public:
    std::unique_ptr<IPacketChannel> openPipe(const std::string& name) override;
    std::unique_ptr<IByteStreamChannel> openTcp(const std::string& host, std::uint16_t port,
                                                bool atoms) override;
};

// Installs the process's SystemSimulatorChannels as the simulator channel factory; called once
// at core start, before the first device arrives. Simulated handles stay off until it is.
void installSystemSimulatorChannels();

} // namespace vx::sys::usb
