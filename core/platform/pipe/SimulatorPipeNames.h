#pragma once
// The pipes of a device simulated over named pipes: a device path holding "VX_PIPE_NAZOSIM"
// names four client pipes, the path from that marker on followed by the endpoint's suffix.

#include <cstdint>
#include <optional>
#include <string>

namespace vx::sys {

struct SimulatorPipeNames {
    // Empty for a device opened for firmware download, whose bulk pipes are not connected.
    std::string bulkOut;
    std::string bulkIn;
    std::string controlOut;
    std::string controlIn;
};

// How long each simulator pipe may take to connect.
constexpr std::uint32_t SimulatorPipeConnectMilliseconds = 30000;

// Nothing when the path holds no marker. For firmware download ("_DFU") that suffix follows
// both control names.
std::optional<SimulatorPipeNames> simulatorPipeNames(const std::string& devicePath,
                                                     bool firmwareDownload);

} // namespace vx::sys
