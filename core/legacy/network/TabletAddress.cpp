#include "core/legacy/network/TabletAddress.h"

#include "core/sys/logger/Logged.h"

#include <cctype>

namespace vx::nazo {

namespace {

std::uint32_t tabletHostOrder(std::uint32_t networkOrder) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&networkOrder);
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 |
           std::uint32_t{b[3]};
}

bool tabletInRange(std::uint32_t address, std::uint32_t network, int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    return (address & mask) == network;
}

} // namespace

std::string hostFromUrl(const std::string& url) {
    static const std::string scheme = "http://";
    if (url.size() < scheme.size() || url.compare(0, scheme.size(), scheme) != 0)
        return {};
    const std::size_t end = url.find_first_of(":/", scheme.size());
    return url.substr(scheme.size(),
                      end == std::string::npos ? std::string::npos : end - scheme.size());
}

std::optional<std::uint32_t> parseDottedAddress(const std::string& text) {
    std::uint32_t address = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        std::uint32_t value = 0;
        std::size_t digits = 0;
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) &&
               digits < 4) {
            value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
            ++at;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return std::nullopt;
        address = address << 8 | value;
    }
    if (at != text.size())
        return std::nullopt;
    return address;
}

bool tabletAddressAllowed(std::uint32_t address,
                          const std::vector<os::net::InterfaceEntry>& interfaces) {
    if (tabletInRange(address, 0x7F000000, 8))
        return true;
    const bool local =
        tabletInRange(address, 0x0A000000, 8) || tabletInRange(address, 0xAC100000, 12) ||
        tabletInRange(address, 0xC0A80000, 16) || tabletInRange(address, 0xA9FE0000, 16);
    if (!local)
        return false;
    for (const os::net::InterfaceEntry& entry : interfaces) {
        if (!(entry.flags & os::net::InterfaceUp))
            continue;
        const std::uint32_t own = tabletHostOrder(entry.address);
        const std::uint32_t mask = tabletHostOrder(entry.netmask);
        if (own != 0 && mask != 0 && (own & mask) == (address & mask))
            return true;
    }
    return false;
}

bool tabletHostAllowed(const std::string& host) {
    const std::optional<std::uint32_t> address = parseDottedAddress(host);
    if (!address)
        return false;
    std::vector<os::net::InterfaceEntry> interfaces;
    if (!os::net::interfaceList(interfaces)) {
        static sys::Logger::Logged log("TabletAddress");
        VX_LOG_AT(log, sys::Logger::Warn) << "interface list not read: only loopback is allowed";
        interfaces.clear();
    }
    return tabletAddressAllowed(*address, interfaces);
}

} // namespace vx::nazo
