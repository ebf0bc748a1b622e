#pragma once
// The IPv4 networks of this machine's interfaces, read afresh from the platform's interface list
// on every call (interfaces come and go while adapters stay connected).

#include "core/transport/HostNetworks.h"

namespace vx::nazo::vx3::transport {

class SystemHostNetworks : public HostNetworks {
public:
    // Empty (logged) when the list cannot be read.
    std::vector<Ipv4Network> networks() const override;
};

// The process's instance: the transport factory's default.
const HostNetworks& systemHostNetworks();

} // namespace vx::nazo::vx3::transport
