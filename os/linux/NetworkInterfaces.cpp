/*
 * Lists the host's IPv4 addresses from getifaddrs in two forms: entries with flags and netmask,
 * and rows with the interface index, sorted by address. Both functions skip list entries without
 * an address or of another family, and Addresses frees the list on every return path. The list has
 * one entry per address, so an interface with two IPv4 addresses appears twice.
 */
#include "os/NetworkInterfaces.h"

#include "os/Error.h"
#include "os/Socket.h"
#include "os/linux/SocketErrors.h"

#include <algorithm>
#include <cerrno>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vx::os::net {

namespace {

// The room the Windows query is given: 16 entries.
constexpr std::size_t InterfaceListRoom = 16;

struct Addresses {
    ifaddrs* list = nullptr;
    ~Addresses() {
        if (list != nullptr)
            ::freeifaddrs(list);
    }
};

// The address must be AF_INET, and the result stays in network byte order. A missing netmask gives
// 0.
std::uint32_t addressOf(const sockaddr* address) {
    return address == nullptr ? 0 : reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
}

bool readAddresses(Addresses& addresses) {
    if (::getifaddrs(&addresses.list) == 0)
        return true;
    linux_backend::failSocketCall();
    return false;
}

} // namespace

bool interfaceList(std::vector<InterfaceEntry>& entries) {
    Addresses addresses;
    if (!readAddresses(addresses))
        return false;
    std::vector<InterfaceEntry> found;
    for (const ifaddrs* entry = addresses.list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        InterfaceEntry row;
        const unsigned flags = entry->ifa_flags;
        row.flags = ((flags & IFF_UP) != 0 ? InterfaceUp : 0) |
                    ((flags & IFF_BROADCAST) != 0 ? InterfaceBroadcast : 0) |
                    ((flags & IFF_LOOPBACK) != 0 ? InterfaceLoopback : 0) |
                    ((flags & IFF_POINTOPOINT) != 0 ? InterfacePointToPoint : 0) |
                    ((flags & IFF_MULTICAST) != 0 ? InterfaceMulticast : 0);
        row.address = addressOf(entry->ifa_addr);
        row.netmask = addressOf(entry->ifa_netmask);
        found.push_back(row);
    }
    // Sixteen entries pass and seventeen fail; on failure the caller's list is left as it was.
    if (found.size() > InterfaceListRoom) {
        setLastError(WsaEFault);
        return false;
    }
    entries = std::move(found);
    return true;
}

bool ipAddressTable(std::vector<IpAddressRow>& rows) {
    Addresses addresses;
    if (!readAddresses(addresses)) {
        // Set after readAddresses has failed, so this is the error the caller finds.
        setLastError(ErrorGenFailure);
        return false;
    }
    rows.clear();
    for (const ifaddrs* entry = addresses.list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        rows.push_back({addressOf(entry->ifa_addr), addressOf(entry->ifa_netmask),
                        ::if_nametoindex(entry->ifa_name)});
    }
    std::sort(rows.begin(), rows.end(), [](const IpAddressRow& a, const IpAddressRow& b) {
        return networkToHost32(a.address) < networkToHost32(b.address);
    });
    return true;
}

} // namespace vx::os::net
