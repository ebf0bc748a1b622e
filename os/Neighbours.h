#pragma once
// Static entries of the machine's IPv4 neighbour table (ARP), in IP Helper terms.
//
// On Windows an entry goes into the system's table. The Linux backend records every request
// (os/Testing.h reads them back) and changes the host's table only when the machine's setting
// "ApplyToHost" of "Nazolib\Network" is 1, since a test machine is shared.

#include <cstdint>

namespace vx::os::net {

struct NeighbourEntry {
    std::uint32_t interfaceIndex = 0;
    // Network byte order.
    std::uint32_t address = 0;
    std::uint8_t physicalAddress[6] = {};
};

// CreateIpNetEntry with a six-byte physical address and the type static (4): 0 or the Win32
// error.
std::uint32_t createStaticNeighbour(const NeighbourEntry& entry);

} // namespace vx::os::net
