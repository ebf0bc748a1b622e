/*
 * Turns a host text into an IPv4 number and tests it, first against fixed private and link-local
 * ranges, then against the subnets of this machine's interfaces. A caller that holds a URL takes
 * the host out of it first; only a text that parses as a number reaches the two tests. A step that
 * fails answers with an empty value or false, so a refusal needs no exception handling by the
 * caller.
 */
#include "core/legacy/network/TabletAddress.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"

#include <cctype>

namespace vx::nazo {

namespace {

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
        // Reading stops after four digits, so value stays at or below 9999 and cannot overflow;
        // the fourth digit then fails the check below.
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
                          const std::vector<sys::NetworkInterface>& interfaces) {
    const bool local =
        tabletInRange(address, 0x0A000000, 8) || tabletInRange(address, 0xAC100000, 12) ||
        tabletInRange(address, 0xC0A80000, 16) || tabletInRange(address, 0xA9FE0000, 16);
    if (!local)
        return false;
    for (const sys::NetworkInterface& entry : interfaces) {
        if (!entry.up)
            continue;
        if (entry.address != 0 && entry.netmask != 0 &&
            (entry.address & entry.netmask) == (address & entry.netmask))
            return true;
    }
    return false;
}

bool tabletHostAllowed(const std::string& host) {
    const std::optional<std::uint32_t> address = parseDottedAddress(host);
    if (!address)
        return false;
    std::vector<sys::NetworkInterface> interfaces;
    try {
        interfaces = sys::enumerateNetworkInterfaces();
    } catch (const sys::Exception& e) {
        static sys::Logger::Logged log("TabletAddress");
        VX_LOG_AT(log, sys::Logger::Warn)
            << "interface list not read: no tablet is reached: " << sys::toNarrow(e.message());
        return false;
    }
    return tabletAddressAllowed(*address, interfaces);
}

} // namespace vx::nazo
