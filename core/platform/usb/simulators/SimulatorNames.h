#pragma once
// The names, ports and messages of the channels to a device simulator.

#include "core/platform/net/SimulatorAddress.h"
#include "core/platform/pipe/SimulatorPipeNames.h"
#include "core/platform/usb/simulators/SimulatorChannels.h"

#include <cstdint>
#include <string>

namespace vx::sys::usb {

constexpr const char* PipeSimulatorMarker = "VX_PIPE_NAZOSIM";
constexpr const char* TcpSimulatorMarker = "VX_TCP_NAZOSIM";

// The pipe names come from simulatorPipeNames, the host and port from getSimulatorHost and
// getSimulatorPort, each port being one of these bases plus the name's hexadecimal number.
constexpr std::int32_t BulkInBasePort = 50100;
constexpr std::int32_t BulkOutBasePort = 50200;
constexpr std::int32_t ControlBasePort = 50300;
constexpr std::int32_t DfuControlBasePort = 50400;

// Whether a simulator name is made only of letters, digits and "_", "-", "." (it comes from
// device-supplied text and names pipes and hosts).
bool isPlainSimulatorName(const std::string& name);

// The control request: request type, request, value, index, length (little-endian), then the
// length bytes of the caller's buffer.
Message controlRequestMessage(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index, const void* data, std::uint16_t length);

} // namespace vx::sys::usb
