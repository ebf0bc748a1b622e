#pragma once
// Where a network tablet may be reached. A tablet names its address itself (the source of its
// announcement datagram, or the host of the description URL its UPnP announcement carries);
// neither is authenticated, so the host connects only to a numeric IPv4 address on one of its
// own networks: a private or link-local address inside the subnet of one of this machine's
// interfaces. Loopback is refused, since any program on this machine may announce from it. A URL
// that names any other target (a public address, a name that a resolver would turn into
// anything) is refused before a socket is opened.

#include "core/platform/net/Networking.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::nazo {

// The host of an "http://" URL: the text after the scheme up to the first ":" or "/"; empty for
// any other text.
std::string hostFromUrl(const std::string& url);

// A dotted IPv4 address of exactly four decimal parts of at most 255, in host byte order.
std::optional<std::uint32_t> parseDottedAddress(const std::string& text);

// The address (host byte order) is private or link-local and inside the subnet of an interface
// that is up.
bool tabletAddressAllowed(std::uint32_t address,
                          const std::vector<sys::NetworkInterface>& interfaces);

// The same for a text, against this machine's interfaces now; false when they cannot be read.
bool tabletHostAllowed(const std::string& host);

} // namespace vx::nazo
