#pragma once
// The address of a device simulator reached over TCP, taken from a device path that holds
// "VX_TCP_NAZOSIM_", the host, "_" and the port in hexadecimal.

#include <cstdint>
#include <string>

namespace vx::sys {

// The host: what lies between the marker and the last "_"; empty when the text has no marker.
std::string getSimulatorHost(const std::string& text);
// base plus the hexadecimal number after the last "_" (the whole text when there is none); -1
// when that is no hexadecimal number or the sum is no port (0 to 65535).
int getSimulatorPort(int base, const std::string& text);

} // namespace vx::sys
