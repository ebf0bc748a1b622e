/*
 * Copies address and netmask of each interface the platform lists into a new vector, keeping the
 * platform's order and filtering nothing.
 */
#include "core/transport/SystemHostNetworks.h"

#include "core/platform/net/Networking.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"

namespace vx::nazo::vx3::transport {

std::vector<Ipv4Network> SystemHostNetworks::networks() const {
    std::vector<sys::NetworkInterface> interfaces;
    try {
        interfaces = sys::enumerateNetworkInterfaces();
    } catch (const sys::Exception& failure) {
        const sys::Logger::Logged logger("SystemHostNetworks");
        VX_LOG_AT(logger, sys::Logger::Error)
            << "no interface list: " << sys::toNarrow(failure.message());
        // To the caller a failed query looks the same as a machine without interfaces; only the
        // log tells them apart.
        return {};
    }
    std::vector<Ipv4Network> list;
    list.reserve(interfaces.size());
    for (const sys::NetworkInterface& entry : interfaces)
        list.push_back({entry.address, entry.netmask});
    return list;
}

const HostNetworks& systemHostNetworks() {
    // Built on the first call, once even when several threads arrive together; callers share the
    // reference.
    static const SystemHostNetworks networks;
    return networks;
}

} // namespace vx::nazo::vx3::transport
