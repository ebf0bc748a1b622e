#pragma once
// The scalar row walks of the colour kernels, shared by the scalar forms and by the heads and
// tails of the vector forms. Internal to the kernels.

#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/ColourKernels.h"

#include <cstdint>
#include <cstring>

namespace vx::sys::pixel::rows {

struct TwoStage {
    Rgb operator()(int y, int u, int v) const { return yuvToRgbTwoStage(y, u, v); }
};

struct SingleShift {
    Rgb operator()(int y, int u, int v) const { return yuvToRgbSingleShift(y, u, v); }
};

// A 4:2:0 row: an odd first pixel alone with the first chroma, then pairs sharing their chroma,
// then a last single pixel with the next chroma. store(i, colour) writes output pixel i.
template <class Arithmetic, class Store>
inline void yuv420Row(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                      std::int32_t count, std::int32_t startColumn, Arithmetic arithmetic,
                      Store store) {
    std::int32_t i = 0;
    if (count > 0 && (startColumn & 1)) {
        store(0, arithmetic(luma[0], u[0], v[0]));
        ++u;
        ++v;
        i = 1;
    }
    for (; i + 1 < count; i += 2) {
        store(i, arithmetic(luma[i], *u, *v));
        store(i + 1, arithmetic(luma[i + 1], *u, *v));
        ++u;
        ++v;
    }
    if (i < count)
        store(i, arithmetic(luma[i], *u, *v));
}

// A 4:2:2 row from the first pixel's own luma byte: an odd first pixel takes the byte before as U
// and the byte after as V; then groups Y0, U, Y1, V; a last single pixel takes bytes 0, 1 and 3
// of its group.
template <class Arithmetic, class Store>
inline void yuyvRow(const std::uint8_t* p, std::int32_t count, std::int32_t startColumn,
                    Arithmetic arithmetic, Store store) {
    std::int32_t i = 0;
    if (count > 0 && (startColumn & 1)) {
        store(0, arithmetic(p[0], p[-1], p[1]));
        p += 2;
        i = 1;
    }
    for (; i + 1 < count; i += 2, p += 4) {
        store(i, arithmetic(p[0], p[1], p[3]));
        store(i + 1, arithmetic(p[2], p[1], p[3]));
    }
    if (i < count)
        store(i, arithmetic(p[0], p[1], p[3]));
}

// Pixels of 3 + extraBytes bytes whose first three bytes are the channels at offsets rOffset,
// gOffset (always 1) and bOffset.
template <int rOffset, int bOffset, class Store>
inline void packedRgbRow(const std::uint8_t* source, std::int32_t extraBytes, std::int32_t count,
                         Store store) {
    const std::int32_t step = 3 + extraBytes;
    for (std::int32_t i = 0; i < count; ++i, source += step)
        store(i, Rgb{source[rOffset], source[1], source[bOffset]});
}

inline void storeRct(const RctPlaneRows& planes, std::int32_t i, RctSample s) {
    const std::int32_t at = planes.startColumn + i;
    planes.luma[at] = s.y;
    planes.redDifference[at] = s.p1;
    planes.blueDifference[at] = s.p2;
}

inline std::uint32_t loadWord(const std::uint32_t* source, std::int32_t i) {
    std::uint32_t w;
    std::memcpy(&w, source + i, sizeof w);
    return w;
}

// "NM24" and "NM30" from 32-bit pixels, written word by word.
inline std::uint32_t loadBytes4(const std::uint8_t* at) {
    std::uint32_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

inline void storeBytes4(std::uint8_t* at, std::uint32_t w) {
    std::memcpy(at, &w, sizeof w);
}

inline void xrgbRowToRgb24(const std::uint8_t* in, std::uint8_t* out, std::int32_t count) {
    std::int32_t i = 0;
    // Four pixels, B, G, R of each, make three words.
    for (; i + 4 <= count; i += 4, in += 16, out += 12) {
        const std::uint32_t p0 = loadBytes4(in), p1 = loadBytes4(in + 4), p2 = loadBytes4(in + 8),
                            p3 = loadBytes4(in + 12);
        storeBytes4(out, (p0 & 0xFFFFFF) | p1 << 24);
        storeBytes4(out + 4, ((p1 >> 8) & 0xFFFF) | p2 << 16);
        storeBytes4(out + 8, ((p2 >> 16) & 0xFF) | p3 << 8);
    }
    for (; i < count; ++i, in += 4, out += 3)
        std::memcpy(out, in, 3);
}

inline void xrgbRowToRgb30(const std::uint8_t* in, std::uint8_t* out, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, in += 4, out += 4) {
        const std::uint32_t w = loadBytes4(in);
        const std::uint32_t r = (w >> 16) & 0xFF, g = (w >> 8) & 0xFF, b = w & 0xFF;
        storeBytes4(out, (r << 2 | r >> 6) << 20 | (g << 2 | g >> 6) << 10 | (b << 2 | b >> 6));
    }
}

// The inverse transform into "NM30", each channel clamped to 0 to 1023.
inline void rctRowToRgb30(const ConstRctPlaneRows& planes, std::uint32_t* destination,
                          std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t at = planes.startColumn + i;
        const RctChannels c = rctInverse(
            {planes.luma[at], planes.redDifference[at], planes.blueDifference[at]}, 1023);
        const std::uint32_t word = static_cast<std::uint32_t>(c.r) << 20 |
                                   static_cast<std::uint32_t>(c.g) << 10 |
                                   static_cast<std::uint32_t>(c.b);
        std::memcpy(destination + i, &word, sizeof word);
    }
}

inline void samplePixels32(const std::uint8_t* row, const std::int32_t* columns, std::uint8_t* out,
                           std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i, out += 4)
        std::memcpy(out, row + std::ptrdiff_t{columns[i]} * 4, 4);
}

} // namespace vx::sys::pixel::rows
