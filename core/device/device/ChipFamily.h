#pragma once
// The three chip families of the current generations. The adapter's capabilities give the family
// as a number; the block format names it with another (HeadEncoderBuilder), and nothing else
// turns a family into a number.

#include <cstdint>
#include <optional>

namespace vx::nazo::vx3::device {

enum class ChipFamily { Pexa, Tindle, Korren };

// The capabilities' family byte: 0 Pexa, 1 Tindle, 2 Korren; nothing for any other value.
std::optional<ChipFamily> chipFamilyFromCapabilities(std::uint8_t value);

} // namespace vx::nazo::vx3::device
