#pragma once
// The names, ports and messages of the channels to a device simulator.

#include "core/platform/usb/SimulatorChannels.h"

#include <cstdint>
#include <string>

namespace vx::sys::usb {

constexpr const char* PipeSimulatorMarker = "VX_PIPE_NAZOSIM";
constexpr const char* TcpSimulatorMarker = "VX_TCP_NAZOSIM";

struct SimulatorPipeNames {
    std::string bulkOut;
    std::string bulkIn;
    std::string controlOut;
    std::string controlIn;
};

// The name followed by "_BULK_OUT", "_BULK_IN", "_CONTROL_OUT" and "_CONTROL_IN"; in DFU mode
// the control names end in "_DFU".
SimulatorPipeNames simulatorPipeNames(const std::string& name, bool dfu);

// The text between "VX_TCP_NAZOSIM_" and the last "_"; empty without that prefix.
std::string simulatorHost(const std::string& name);
// Base + the text after the last "_" read as a hexadecimal number; -1 when it is none.
std::int32_t simulatorPort(std::int32_t basePort, const std::string& name);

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
