/*
 * Takes a simulator's host and port out of a device path by cutting at the last underscore. The
 * host may therefore hold underscores itself: "VX_TCP_NAZOSIM_lab_1_1F90" gives the host "lab_1"
 * and, with base 0, port 8080.
 */
#include "core/platform/net/SimulatorAddress.h"

#include "core/sys/text/HexText.h"

namespace vx::sys {

namespace {
constexpr const char SimulatorMarker[] = "VX_TCP_NAZOSIM_";
// sizeof counts the closing zero, which is no part of the marker.
constexpr std::size_t SimulatorMarkerLength = sizeof SimulatorMarker - 1;
constexpr std::int64_t LargestPort = 65535;
} // namespace

std::string getSimulatorHost(const std::string& text) {
    const std::size_t marker = text.find(SimulatorMarker);
    if (marker == std::string::npos)
        return {};
    const std::size_t hostStart = marker + SimulatorMarkerLength;
    const std::size_t last = text.rfind('_');
    // The marker ends in an underscore itself; when no other follows, last lies just before
    // hostStart.
    if (last == std::string::npos || last < hostStart)
        return {};
    return text.substr(hostStart, last - hostStart);
}

int getSimulatorPort(int base, const std::string& text) {
    const std::size_t last = text.rfind('_');
    const std::string digits = last == std::string::npos ? text : text.substr(last + 1);
    // Eight digits give at most 0xFFFFFFFF, so the 64-bit sum below cannot overflow.
    if (digits.empty() || digits.size() > 8)
        return -1;
    std::size_t at = 0;
    std::uint64_t number = 0;
    if (readHexNumber(digits, at, number) != digits.size())
        return -1;
    const std::int64_t port = static_cast<std::int64_t>(base) + static_cast<std::int64_t>(number);
    if (port < 0 || port > LargestPort)
        return -1;
    return static_cast<int>(port);
}

} // namespace vx::sys
