/*
 * Adds a permanent entry to the system's IPv4 neighbour table.
 */
#include "os/Neighbours.h"

#include <winsock2.h>

#include <iphlpapi.h>
#include <windows.h>

#include <cstring>

namespace vx::os::net {

std::uint32_t createStaticNeighbour(const NeighbourEntry& entry) {
    MIB_IPNETROW row{};
    row.dwIndex = entry.interfaceIndex;
    row.dwPhysAddrLen = 6;
    std::memcpy(row.bPhysAddr, entry.physicalAddress, 6);
    // Copied as it stands, so it must already be in network byte order.
    row.dwAddr = entry.address;
    row.dwType = MIB_IPNET_TYPE_STATIC;
    return ::CreateIpNetEntry(&row);
}

} // namespace vx::os::net
