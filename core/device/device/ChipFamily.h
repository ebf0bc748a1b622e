#pragma once
// The three chip families of the current generations. The adapter's capabilities and the
// page-layout policy factory number them differently; these are the only two places where a
// family becomes a number or a number a family.

#include <cstdint>
#include <optional>
#include <string>

namespace vx::nazo::vx3::device {

enum class ChipFamily { Pexa, Tindle, Korren };

// The capabilities' family byte: 0 Pexa, 1 Tindle, 2 Korren; nothing for any other value.
std::optional<ChipFamily> chipFamilyFromCapabilities(std::uint8_t value);
std::uint8_t capabilitiesValue(ChipFamily family);

// The page-layout family kind: 0 Tindle, 1 Pexa, 2 Korren; nothing for any other value.
std::optional<ChipFamily> chipFamilyFromPageLayoutKind(std::uint32_t kind);
std::uint32_t pageLayoutKind(ChipFamily family);

// "Pexa", "Tindle", "Korren", for log lines.
std::string chipFamilyName(ChipFamily family);

} // namespace vx::nazo::vx3::device
