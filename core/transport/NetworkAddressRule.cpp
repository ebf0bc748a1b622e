/*
 * Parses the reported text strictly into an address and port, then tests the address against the
 * permitted ranges and finally against the host's own networks. A failure at any stage refuses the
 * address.
 */
#include "core/transport/NetworkAddressRule.h"

namespace vx::nazo::vx3::transport {

namespace address_rule {
// A decimal number of at most `digits` digits, not above the limit; moves past it.
std::optional<std::uint32_t> number(const std::string& text, std::size_t& at, std::size_t digits,
                                    std::uint32_t limit) {
    std::uint32_t value = 0;
    std::size_t count = 0;
    // The digit limit keeps the value far from overflow. In "1234" with three digits allowed,
    // reading stops at the 4, which the caller then rejects as a wrong separator.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && count < digits) {
        value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
        ++at;
        ++count;
    }
    if (count == 0 || value > limit)
        return std::nullopt;
    return value;
}
} // namespace address_rule

std::optional<Ipv4Endpoint> parseIpv4Endpoint(const std::string& text) {
    std::size_t at = 0;
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        const auto byte = address_rule::number(text, at, 3, 255);
        if (!byte)
            return std::nullopt;
        address = (address << 8) | *byte;
        const char separator = part < 3 ? '.' : ':';
        if (at >= text.size() || text[at] != separator)
            return std::nullopt;
        ++at;
    }
    const auto port = address_rule::number(text, at, 5, 65535);
    if (!port || *port == 0 || at != text.size())
        return std::nullopt;
    return Ipv4Endpoint{address, static_cast<std::uint16_t>(*port)};
}

bool isLinkLocalOrPrivate(std::uint32_t address) {
    return (address & 0xFF000000u) == 0x0A000000u || (address & 0xFFF00000u) == 0xAC100000u ||
           (address & 0xFFFF0000u) == 0xC0A80000u || (address & 0xFFFF0000u) == 0xA9FE0000u;
}

bool isAcceptableAdapterAddress(const std::string& text, const HostNetworks* host) {
    const auto endpoint = parseIpv4Endpoint(text);
    if (!endpoint || !isLinkLocalOrPrivate(endpoint->address) || host == nullptr)
        return false;
    for (const Ipv4Network& network : host->networks()) {
        // A zero mask would make both sides of the comparison zero and so match every address; an
        // interface's own address is no match for that interface.
        if (network.netmask == 0 || network.address == endpoint->address)
            continue;
        if ((network.address & network.netmask) == (endpoint->address & network.netmask))
            return true;
    }
    return false;
}

} // namespace vx::nazo::vx3::transport
