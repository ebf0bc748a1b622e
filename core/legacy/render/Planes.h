#pragma once
// The two planes of a 24-bit picture in device memory: a 16-bit plane holding the high bits
// (5-6-5) and an 8-bit plane holding the low bits the 16-bit plane drops (RRRGGBBB).

#include <cstdint>

namespace vx::nazo {

inline std::uint16_t plane16Of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
}

inline std::uint8_t plane8Of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<std::uint8_t>((r & 7) << 5 | (g & 3) << 3 | (b & 7));
}

// The RGB888 colour rebuilt from its two plane samples, as 0xRRGGBB.
inline std::uint32_t rgbOfPlanes(std::uint16_t p16, std::uint8_t p8) {
    const std::uint32_t r = (p16 >> 11) << 3 | p8 >> 5;
    const std::uint32_t g = ((p16 >> 5) & 0x3F) << 2 | ((p8 >> 3) & 3);
    const std::uint32_t b = (p16 & 0x1F) << 3 | (p8 & 7);
    return r << 16 | g << 8 | b;
}

} // namespace vx::nazo
