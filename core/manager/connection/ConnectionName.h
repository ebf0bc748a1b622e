#pragma once
// Connection names: a medium's keyword, optionally "#" and upper-case hexadecimal digits (the
// connection parameter), optionally "_" and the address within the medium. Names come from
// outside (settings, device notifications, the viewers' stored identifiers): matching never
// fails on any text, it only answers whether the keyword takes the name.

#include <cstdint>
#include <string>

namespace vx::nazo {

struct ConnectionAddress {
    static constexpr std::uint32_t DefaultParameter = 0x200;

    std::string address;
    std::uint32_t parameter = DefaultParameter;
};

// True when the keyword (not empty) takes the name, with the address and parameter it gives;
// "IPAD_x" is not taken by "IP". Digits beyond 32 bits saturate the parameter.
bool matchConnectionName(const std::string& name, const std::string& keyword,
                         ConnectionAddress& out);

// The full connection name of a medium's device: keyword + "_" + address, for every keyword, so
// that every name the device manager hands out resolves to its medium again.
std::string buildConnectionName(const std::string& keyword, const std::string& address);

} // namespace vx::nazo
