#pragma once
// The machine's IPv4 interfaces, in Windows Sockets and IP Helper terms. Addresses are in
// network byte order.

#include <cstdint>
#include <vector>

namespace vx::os::net {

// The interface flags of the interface list (IFF_ values of Windows Sockets).
constexpr std::uint32_t InterfaceUp = 0x01;
constexpr std::uint32_t InterfaceBroadcast = 0x02;
constexpr std::uint32_t InterfaceLoopback = 0x04;
constexpr std::uint32_t InterfacePointToPoint = 0x08;
constexpr std::uint32_t InterfaceMulticast = 0x10;

struct InterfaceEntry {
    std::uint32_t flags = 0;
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
};

// SIO_GET_INTERFACE_LIST on a temporary datagram socket into room for 16 entries: false (with
// lastSocketError()) when the query fails, as it does when the machine has more than 16.
bool interfaceList(std::vector<InterfaceEntry>& entries);

struct IpAddressRow {
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
    std::uint32_t interfaceIndex = 0;
};

// GetIpAddrTable, sorted by address: false (lastError() set) when the table cannot be read.
bool ipAddressTable(std::vector<IpAddressRow>& rows);

} // namespace vx::os::net
