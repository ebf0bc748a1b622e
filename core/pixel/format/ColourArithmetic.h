#pragma once
// The per-pixel arithmetic of the pixel formats: packing of 8-bit channels, YUV to RGB in fixed
// point, and the reversible colour transform. Integer arithmetic only; >> on a negative value is
// the arithmetic shift (toward minus infinity).

#include <algorithm>
#include <cstdint>

namespace vx::sys::pixel {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One pixel of the reversible colour transform: Y = (R + 2G + B) >> 2, P1 = R - G, P2 = B - G.
struct RctSample {
    std::int16_t y = 0;
    std::int16_t p1 = 0;
    std::int16_t p2 = 0;

    friend bool operator==(const RctSample&, const RctSample&) = default;
};

inline constexpr std::uint8_t clampByte(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline constexpr std::uint16_t pack565(Rgb c) {
    return static_cast<std::uint16_t>((c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
}

inline constexpr std::uint8_t pack323(Rgb c) {
    return static_cast<std::uint8_t>((c.r & 7) << 5 | (c.g & 3) << 3 | (c.b & 7));
}

inline constexpr std::uint32_t packXrgb(Rgb c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

// ITU-R BT.601 studio range in 13-bit fixed point: 9539 for 1.164, 13073 for 1.596, 6660 for
// 0.813, 3209 for 0.391, 16525 for 2.018.
inline constexpr int yuvLumaFactor = 9539;
inline constexpr int yuvRedFromV = 13073;
inline constexpr int yuvGreenFromV = 6660;
inline constexpr int yuvGreenFromU = 3209;
inline constexpr int yuvBlueFromU = 16525;

// Every product shifted on its own, then + 8 and >> 4 to round: the arithmetic of the vector
// kernels, which they reproduce bit for bit in 16-bit lanes.
inline constexpr Rgb yuvToRgbTwoStage(int y, int u, int v) {
    const int w = ((y - 16) * yuvLumaFactor) >> 9;
    const int rv = ((v - 128) * yuvRedFromV) >> 9;
    const int gv = ((v - 128) * yuvGreenFromV) >> 9;
    const int gu = ((u - 128) * yuvGreenFromU) >> 9;
    const int bu = ((u - 128) * yuvBlueFromU) >> 9;
    return {clampByte((w + rv + 8) >> 4), clampByte((w - gv - gu + 8) >> 4),
            clampByte((w + bu + 8) >> 4)};
}

// One shift of the whole sum, truncating: each channel equals the two-stage result or is 1
// below it.
inline constexpr Rgb yuvToRgbSingleShift(int y, int u, int v) {
    return {clampByte((yuvLumaFactor * y + yuvRedFromV * v - 1825960) >> 13),
            clampByte((yuvLumaFactor * y - yuvGreenFromU * u - yuvGreenFromV * v + 1110616) >> 13),
            clampByte((yuvLumaFactor * y + yuvBlueFromU * u - 2267816) >> 13)};
}

inline constexpr std::int16_t clampRctDirect(int v) {
    return static_cast<std::int16_t>(std::clamp(v, -255, 255));
}

// YUV straight into the transform, without passing through clamped RGB; the two pixels of a
// chroma pair share P1 and P2.
inline constexpr std::int16_t yuvToRctLuma(int y, int u, int v) {
    return clampRctDirect((38156 * y + 10107 * u - 247 * v - 1856192) >> 15);
}
inline constexpr std::int16_t yuvToRctRedDifference(int u, int v) {
    return clampRctDirect((19733 * v + 3209 * u - 2936576) >> 13);
}
inline constexpr std::int16_t yuvToRctBlueDifference(int u, int v) {
    return clampRctDirect((19734 * u + 6660 * v - 3378432) >> 13);
}

// The forward transform at the precision of its input (8-bit or 10-bit channels).
inline constexpr RctSample rctForward(int r, int g, int b) {
    return {static_cast<std::int16_t>((r + 2 * g + b) >> 2), static_cast<std::int16_t>(r - g),
            static_cast<std::int16_t>(b - g)};
}

struct RctChannels {
    int r = 0;
    int g = 0;
    int b = 0;
};

// The inverse transform in 16-bit two's-complement arithmetic, each channel clamped to 0 to
// `maximum` (255 for 8-bit destinations, 1023 for 10-bit ones).
inline constexpr RctChannels rctInverse(RctSample s, int maximum) {
    const auto sum = static_cast<std::int16_t>(s.p1 + s.p2);
    const auto g = static_cast<std::int16_t>(s.y - (sum >> 2));
    const int r = g + s.p1;
    const int b = g + s.p2;
    return {std::clamp(r, 0, maximum), std::clamp(int{g}, 0, maximum), std::clamp(b, 0, maximum)};
}

} // namespace vx::sys::pixel
