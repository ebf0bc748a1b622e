#pragma once
// Whether an address text an adapter reports ("a.b.c.d:port") may be connected to: only a
// link-local (169.254/16) or private (10/8, 172.16/12, 192.168/16) IPv4 address that lies on the
// network of one of this host's interfaces, with a port from 1 to 65535. Device-supplied text
// must not steer the host's traffic anywhere else.

#include "core/transport/HostNetworks.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx::nazo::vx3::transport {

struct Ipv4Endpoint {
    std::uint32_t address = 0; // host byte order
    std::uint16_t port = 0;
};

// Four decimal bytes, ":" and a decimal port, nothing else.
std::optional<Ipv4Endpoint> parseIpv4Endpoint(const std::string& text);

bool isLinkLocalOrPrivate(std::uint32_t address);

bool isAcceptableAdapterAddress(const std::string& text, const HostNetworks* host);

} // namespace vx::nazo::vx3::transport
