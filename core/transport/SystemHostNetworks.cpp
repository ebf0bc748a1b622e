#include "core/transport/SystemHostNetworks.h"

#include "core/platform/net/Networking.h"
#include "core/sys/logger/Logged.h"
#include "os/Error.h"
#include "os/NetworkInterfaces.h"
#include "os/Socket.h"

#include <exception>

namespace vx::nazo::vx3::transport {

std::vector<Ipv4Network> SystemHostNetworks::networks() const {
    const sys::Logger::Logged logger("SystemHostNetworks");
    std::vector<os::net::InterfaceEntry> entries;
    try {
        sys::startNetworking();
    } catch (const std::exception& failure) {
        VX_LOG_AT(logger, sys::Logger::Error) << "no interface list: " << failure.what();
        return {};
    }
    if (!os::net::interfaceList(entries)) {
        VX_LOG_AT(logger, sys::Logger::Error)
            << "the interface list could not be read: error " << os::lastSocketError();
        return {};
    }
    std::vector<Ipv4Network> list;
    list.reserve(entries.size());
    for (const os::net::InterfaceEntry& entry : entries)
        list.push_back(
            {os::net::networkToHost32(entry.address), os::net::networkToHost32(entry.netmask)});
    return list;
}

const HostNetworks& systemHostNetworks() {
    static const SystemHostNetworks networks;
    return networks;
}

} // namespace vx::nazo::vx3::transport
