#pragma once
// The IPv4 networks of this host's interfaces, as the transport factory needs them to judge an
// address an adapter reports. SystemHostNetworks reads them from the machine; tests give their
// own. The factory refuses every reported address while it is given none.

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::transport {

struct Ipv4Network {
    // Host byte order: 192.168.0.10 is 0xC0A8000A.
    std::uint32_t address = 0;
    std::uint32_t netmask = 0;
};

class HostNetworks {
public:
    virtual ~HostNetworks() = default;
    virtual std::vector<Ipv4Network> networks() const = 0;
};

} // namespace vx::nazo::vx3::transport
