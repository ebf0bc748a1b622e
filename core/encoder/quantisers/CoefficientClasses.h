#pragma once
// The quantiser class of each of the 64 positions of a transformed block.

#include <array>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

inline constexpr std::array<std::uint8_t, 64> coefficientClass = [] {
    std::array<std::uint8_t, 64> classes{};
    classes[0] = 0;
    classes[1] = 1;
    classes[2] = 2;
    classes[3] = 3;
    for (int p = 4; p < 64; ++p)
        classes[p] = static_cast<std::uint8_t>(p < 16 ? 4 + (p - 4) / 4 : 7 + (p - 16) / 16);
    return classes;
}();

} // namespace vx::nazo::vx3::encoder
