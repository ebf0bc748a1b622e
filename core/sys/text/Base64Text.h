#pragma once
// Standard base64 (RFC 4648 alphabet, "=" padding) of bytes, appended to a string. Table-driven
// (with AVX2, 24 bytes a step) and not constant-time: it encodes text that is not secret
// (enciphered log lines), so its speed may depend on the bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace vx::sys {

// The length of the base64 text of `count` bytes: four characters per started group of three.
constexpr std::size_t base64Length(std::size_t count) {
    return (count + 2) / 3 * 4;
}

// Appends the base64 text of `count` bytes at `bytes` to `text`.
void appendBase64(const std::uint8_t* bytes, std::size_t count, std::string& text);

} // namespace vx::sys
