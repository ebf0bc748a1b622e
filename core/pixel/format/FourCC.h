#pragma once
// Four-character codes that name pixel formats.

#include <cstdint>
#include <ostream>
#include <string>

namespace vx::sys {

// Four 8-bit characters, the first in the lowest byte, so that the value stored little-endian
// reads as the code's text. The value 0 names no format.
class FourCC {
public:
    constexpr FourCC() = default;
    constexpr explicit FourCC(std::uint32_t value) : value_(value) {}
    // Copies the characters into bytes 0 to 3 and stops after a NUL has been copied or after the
    // fourth character; a null pointer gives 0. "RAW" gives the bytes "R", "A", "W", 0.
    constexpr FourCC(const char* text) {
        if (!text)
            return;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            value_ |= std::uint32_t{byte} << (8 * i);
            if (byte == 0)
                break;
        }
    }

    constexpr std::uint32_t value() const { return value_; }

    // Byte 0 first; a byte below 32 as a signed 8-bit number is " " when 0, else "?".
    std::string text() const;

    friend constexpr bool operator==(FourCC, FourCC) = default;

private:
    std::uint32_t value_ = 0;
};

std::ostream& operator<<(std::ostream& out, FourCC code);

} // namespace vx::sys
