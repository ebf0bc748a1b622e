/*
 * Brings up the socket library under one lock and answers questions about interfaces, names and
 * addresses. The first start also loads the network settings, and later starts return at once.
 * Listing the interfaces starts networking first and then takes the same lock for its shared list.
 * Addresses are kept in host order here and converted where they pass to or from the platform
 * layer.
 */
#include "core/platform/net/Networking.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "os/Error.h"
#include "os/NetworkInterfaces.h"
#include "os/Socket.h"

#include <atomic>

namespace vx::sys {

namespace networking {
// A static inside the function is ready at first use, whatever the order in which other statics
// are built. It holds 1500 until a setting replaces it.
std::atomic<std::uint32_t>& currentDatagramSize() {
    static std::atomic<std::uint32_t> size{1500};
    return size;
}
} // namespace networking

namespace {
// Read and written under networkLock().
bool started = false;
} // namespace

// Never deleted, so the lock can still be taken while other statics are destroyed at process exit.
CriticalSection& networkLock() {
    static CriticalSection* lock = new CriticalSection;
    return *lock;
}

std::uint32_t datagramSize() {
    // Relaxed is enough for a lone number that publishes no other data.
    return networking::currentDatagramSize().load(std::memory_order_relaxed);
}

void startNetworking() {
    ScopedLock lock(networkLock());
    if (started)
        return;
    if (const std::uint32_t error = os::net::startup(); error != 0)
        throw InternalError("Failed to initialise Windows Sockets interface", error);
    loadNetworkSettings();
    // Set last: if the library or the settings throw, the next call goes through the whole start
    // again.
    started = true;
}

std::vector<NetworkInterface> enumerateNetworkInterfaces() {
    static std::vector<NetworkInterface> list;
    startNetworking();
    ScopedLock lock(networkLock());
    std::vector<os::net::InterfaceEntry> entries;
    if (!os::net::interfaceList(entries)) {
        static const Logger::Logged log("Networking");
        VX_LOG_AT(log, Logger::Warn) << "the interface list could not be read: error "
                                     << os::lastSocketError() << "; the previous one is kept";
        return list;
    }
    list.clear();
    for (const os::net::InterfaceEntry& entry : entries) {
        NetworkInterface item;
        item.address = os::net::networkToHost32(entry.address);
        item.netmask = os::net::networkToHost32(entry.netmask);
        item.broadcastAddress = item.address | ~item.netmask;
        item.addressText = addressToText(item.address);
        item.netmaskText = addressToText(item.netmask);
        item.broadcastText = addressToText(item.broadcastAddress);
        item.up = (entry.flags & os::net::InterfaceUp) != 0;
        item.broadcast = (entry.flags & os::net::InterfaceBroadcast) != 0;
        item.multicast = (entry.flags & os::net::InterfaceMulticast) != 0;
        item.loopback = (entry.flags & os::net::InterfaceLoopback) != 0;
        item.pointToPoint = (entry.flags & os::net::InterfacePointToPoint) != 0;
        list.push_back(item);
    }
    // The copy is made before the lock is released, so another thread's refill cannot change it
    // midway.
    return list;
}

std::string getComputerName() {
    return os::net::computerName();
}

std::string addressToHostName(std::uint32_t address) {
    const os::net::SocketAddressIn socketAddress = os::net::makeAddress(address, 0);
    std::string host;
    if (os::net::nameInfo(&socketAddress, sizeof socketAddress, false, host) == 0)
        return host;
    // The first query's error is dropped; only a failure of this second one reaches the caller.
    const std::uint32_t error = os::net::nameInfo(&socketAddress, sizeof socketAddress, true, host);
    if (error != 0)
        throw SystemError(7, error);
    return host;
}

std::string addressToText(std::uint32_t address) {
    return os::net::addressText(os::net::hostToNetwork32(address));
}

} // namespace vx::sys
