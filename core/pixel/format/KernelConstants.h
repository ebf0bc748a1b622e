#pragma once
// The vector constants of the colour kernels, filled once during the library's static
// initialisation (initPixelKernelConstants) and only read afterwards. Without SSE2 they stay zero
// and are never read. Internal to the kernels.

#include <emmintrin.h>

namespace vx::sys::pixel {

struct PixelKernelConstants {
    __m128i low16Of32;      // 0x0000FFFF in each 32-bit lane
    __m128i residualMask;   // 0x00070307 in each 32-bit lane: B & 7, G & 3, R & 7 of B, G, R, X
    __m128i lowByteOf32;    // 0x000000FF in each 32-bit lane
    __m128i lowByteOf16;    // 0x00FF in each 16-bit lane
    __m128i secondByteOf32; // 0x0000FF00 in each 32-bit lane
    __m128i sevens;         // 0x07 in each byte
    __m128i threes;         // 0x03 in each byte
    __m128i lumaOffset;     // 16 in each 16-bit lane
    __m128i chromaOffset;   // 128 in each 16-bit lane
    __m128i greenFromU;     // 3209
    __m128i greenFromV;     // 6660
    __m128i blueFromU;      // 16525
    __m128i redFromV;       // 13073
    __m128i lumaFactor;     // 9539
    __m128i rounding;       // 8 in each 16-bit lane
    // The clamp of the direct YUV-to-transform samples and a zero vector.
    __m128i rctLowerBound; // -255 (0xFF01) in each 16-bit lane
    __m128i rctUpperBound; // 255 in each 16-bit lane
    __m128i zero;
};

extern PixelKernelConstants pixelKernelConstants;

} // namespace vx::sys::pixel
