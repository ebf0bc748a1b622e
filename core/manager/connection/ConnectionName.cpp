/*
 * Splits a connection name into parameter and address for one keyword, and joins a keyword and an
 * address into a name.
 */
#include "core/manager/connection/ConnectionName.h"

namespace vx::nazo {

namespace {
// The value of an upper-case hexadecimal digit, or -1.
int connectionHexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

bool matchConnectionName(const std::string& name, const std::string& keyword,
                         ConnectionAddress& out) {
    // A name shorter than the keyword just compares unequal, as compare stops at the end of the
    // name.
    if (keyword.empty() || name.compare(0, keyword.size(), keyword) != 0)
        return false;
    std::size_t at = keyword.size();
    std::uint32_t parameter = ConnectionAddress::DefaultParameter;
    if (at < name.size() && name[at] == '#') {
        ++at;
        std::uint64_t value = 0;
        for (int digit; at < name.size() && (digit = connectionHexDigit(name[at])) >= 0; ++at) {
            value = value * 16 + static_cast<std::uint64_t>(digit);
            // Holding the value at 32 bits after each digit keeps the next multiplication by 16
            // far from overflowing 64 bits.
            if (value > 0xFFFFFFFFu)
                value = 0xFFFFFFFFu;
        }
        // "IP#1F_host" gives 0x1F; "IP#" without digits gives 0, not the default.
        parameter = static_cast<std::uint32_t>(value);
    }
    if (at == name.size()) {
        out = ConnectionAddress{std::string(), parameter};
        return true;
    }
    if (name[at] != '_')
        return false;
    // Only the first underscore separates, so the address may hold more of them.
    out = ConnectionAddress{name.substr(at + 1), parameter};
    return true;
}

std::string buildConnectionName(const std::string& keyword, const std::string& address) {
    return std::string(keyword).append("_").append(address);
}

} // namespace vx::nazo
