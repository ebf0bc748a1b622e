/*
 * Lists the machine's IPv4 interfaces through Winsock and its IPv4 address table through the IP
 * helper library. Both functions replace the caller's list only after the system call has
 * succeeded; on failure they record the error with setLastError and leave the list as it was.
 */
#include "os/NetworkInterfaces.h"

#include "os/Error.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <iphlpapi.h>
#include <windows.h>

#include <vector>

namespace vx::os::net {

bool interfaceList(std::vector<InterfaceEntry>& entries) {
    const SOCKET socket = ::WSASocketA(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, 0);
    if (socket == INVALID_SOCKET) {
        setLastError(static_cast<std::uint32_t>(::WSAGetLastError()));
        return false;
    }
    INTERFACE_INFO list[16];
    DWORD returned = 0;
    const int result = ::WSAIoctl(socket, SIO_GET_INTERFACE_LIST, nullptr, 0, list, sizeof list,
                                  &returned, nullptr, nullptr);
    // Taken before closesocket, which may replace the thread's last error.
    const int error = ::WSAGetLastError();
    ::closesocket(socket);
    if (result == SOCKET_ERROR) {
        setLastError(static_cast<std::uint32_t>(error));
        return false;
    }
    entries.clear();
    // The system reports bytes, not entries, hence the division.
    for (DWORD i = 0; i < returned / sizeof(INTERFACE_INFO); ++i) {
        InterfaceEntry entry;
        const ULONG flags = list[i].iiFlags;
        entry.flags = ((flags & IFF_UP) != 0 ? InterfaceUp : 0) |
                      ((flags & IFF_BROADCAST) != 0 ? InterfaceBroadcast : 0) |
                      ((flags & IFF_LOOPBACK) != 0 ? InterfaceLoopback : 0) |
                      ((flags & IFF_POINTTOPOINT) != 0 ? InterfacePointToPoint : 0) |
                      ((flags & IFF_MULTICAST) != 0 ? InterfaceMulticast : 0);
        entry.address = list[i].iiAddress.AddressIn.sin_addr.s_addr;
        entry.netmask = list[i].iiNetmask.AddressIn.sin_addr.s_addr;
        entries.push_back(entry);
    }
    return true;
}

bool ipAddressTable(std::vector<IpAddressRow>& rows) {
    ULONG size = 0;
    DWORD result = ::GetIpAddrTable(nullptr, &size, TRUE);
    std::vector<unsigned char> buffer;
    // The table can grow between the call that sizes it and the one that fills it, so each attempt
    // uses the size reported last.
    for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
        buffer.resize(size);
        result = ::GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(buffer.data()), &size, TRUE);
    }
    if (result != NO_ERROR) {
        setLastError(result);
        return false;
    }
    rows.clear();
    // The first call can only succeed without a buffer when nothing had to be written, so there is
    // no table to read.
    if (buffer.empty())
        return true;
    const auto* table = reinterpret_cast<const MIB_IPADDRTABLE*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
        rows.push_back({table->table[i].dwAddr, table->table[i].dwMask, table->table[i].dwIndex});
    return true;
}

} // namespace vx::os::net
