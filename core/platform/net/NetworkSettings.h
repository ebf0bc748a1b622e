#pragma once
// The network settings the start-up reads: the datagram size and the static neighbour entries
// of the network devices configured under "Nazos". Both come from the machine's values only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace vx::sys::networking {

// The datagram size a setting gives: the setting when it lies in 100 to 9000, else the current
// size.
std::uint32_t datagramSizeFor(std::uint32_t current, std::int64_t setting);

// Six hexadecimal bytes of one or two digits separated by "-" ("00-1B-2c-3-44-55"), blanks
// allowed after the last; nothing for any other text.
std::optional<std::array<std::uint8_t, 6>> parseMacAddress(const std::string& text);

} // namespace vx::sys::networking
