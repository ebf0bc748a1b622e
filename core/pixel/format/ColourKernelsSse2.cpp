#include "core/pixel/format/ColourKernelsSse2.h"

#include "core/pixel/format/KernelConstants.h"
#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/ScalarRows.h"

#include <emmintrin.h>

namespace vx::sys::pixel::sse2 {

namespace {

const PixelKernelConstants& k = pixelKernelConstants;

__m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
__m128i load8(const void* p) {
    return _mm_loadl_epi64(static_cast<const __m128i*>(p));
}
void store16(void* p, __m128i v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

// Sixteen pixels as clamped bytes of each channel.
struct Rgb16 {
    __m128i r;
    __m128i g;
    __m128i b;
};

// The two-stage arithmetic in 16-bit lanes. (Y - 16) << 7 and (C - 128) << 7 multiplied keeping
// the high 16 bits of each product are exactly the products >> 9; no sum leaves the 16-bit
// range, and the unsigned saturation of the final narrowing is the clamp. lumaLow and lumaHigh
// hold pixels 0-7 and 8-15, u and v the eight chroma samples of their pairs.
Rgb16 yuvToRgb(__m128i lumaLow, __m128i lumaHigh, __m128i u, __m128i v) {
    lumaLow =
        _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(lumaLow, k.lumaOffset), 7), k.lumaFactor);
    lumaHigh =
        _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(lumaHigh, k.lumaOffset), 7), k.lumaFactor);
    u = _mm_slli_epi16(_mm_sub_epi16(u, k.chromaOffset), 7);
    v = _mm_slli_epi16(_mm_sub_epi16(v, k.chromaOffset), 7);
    const __m128i red = _mm_add_epi16(_mm_mulhi_epi16(v, k.redFromV), k.rounding);
    const __m128i green =
        _mm_sub_epi16(k.rounding, _mm_add_epi16(_mm_mulhi_epi16(v, k.greenFromV),
                                                _mm_mulhi_epi16(u, k.greenFromU)));
    const __m128i blue = _mm_add_epi16(_mm_mulhi_epi16(u, k.blueFromU), k.rounding);

    // Each chroma term serves the two pixels of its pair.
    auto channel = [&](__m128i term) {
        const __m128i low =
            _mm_srai_epi16(_mm_add_epi16(lumaLow, _mm_unpacklo_epi16(term, term)), 4);
        const __m128i high =
            _mm_srai_epi16(_mm_add_epi16(lumaHigh, _mm_unpackhi_epi16(term, term)), 4);
        return _mm_packus_epi16(low, high);
    };
    return {channel(red), channel(green), channel(blue)};
}

// Sixteen 4:2:0 pixels: 16 luma bytes and 8 bytes of each chroma plane.
Rgb16 yuv420Step(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v) {
    const __m128i y = load16(luma);
    return yuvToRgb(_mm_unpacklo_epi8(y, k.zero), _mm_unpackhi_epi8(y, k.zero),
                    _mm_unpacklo_epi8(load8(u), k.zero), _mm_unpacklo_epi8(load8(v), k.zero));
}

// Sixteen 4:2:2 pixels: 32 bytes of groups Y0, U, Y1, V.
Rgb16 yuyvStep(const std::uint8_t* source) {
    const __m128i first = load16(source);
    const __m128i second = load16(source + 16);
    // U, V of each group in the two halves of a 32-bit lane.
    const __m128i chromaFirst = _mm_srli_epi16(first, 8);
    const __m128i chromaSecond = _mm_srli_epi16(second, 8);
    const __m128i u = _mm_packs_epi32(_mm_and_si128(chromaFirst, k.low16Of32),
                                      _mm_and_si128(chromaSecond, k.low16Of32));
    const __m128i v =
        _mm_packs_epi32(_mm_srli_epi32(chromaFirst, 16), _mm_srli_epi32(chromaSecond, 16));
    return yuvToRgb(_mm_and_si128(first, k.lowByteOf16), _mm_and_si128(second, k.lowByteOf16), u,
                    v);
}

// (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3) of eight pixels of 16-bit channels.
__m128i pack565(__m128i r, __m128i g, __m128i b) {
    const __m128i red =
        _mm_and_si128(_mm_slli_epi16(r, 8), _mm_set1_epi16(static_cast<short>(0xF800)));
    const __m128i green = _mm_and_si128(_mm_slli_epi16(g, 3), _mm_set1_epi16(0x07E0));
    return _mm_or_si128(_mm_or_si128(red, green), _mm_srli_epi16(b, 3));
}

void store565(std::uint16_t* out, const Rgb16& c) {
    store16(out, pack565(_mm_unpacklo_epi8(c.r, k.zero), _mm_unpacklo_epi8(c.g, k.zero),
                         _mm_unpacklo_epi8(c.b, k.zero)));
    store16(out + 8, pack565(_mm_unpackhi_epi8(c.r, k.zero), _mm_unpackhi_epi8(c.g, k.zero),
                             _mm_unpackhi_epi8(c.b, k.zero)));
}

// (R & 7) << 5 | (G & 3) << 3 | (B & 7) of sixteen byte channels; the masked bytes are small
// enough that 16-bit shifts move no bit into the neighbouring byte.
__m128i pack323(__m128i r, __m128i g, __m128i b) {
    const __m128i red = _mm_slli_epi16(_mm_and_si128(r, k.sevens), 5);
    const __m128i green = _mm_slli_epi16(_mm_and_si128(g, k.threes), 3);
    return _mm_or_si128(_mm_or_si128(red, green), _mm_and_si128(b, k.sevens));
}

void storeXrgb(std::uint32_t* out, const Rgb16& c) {
    const __m128i bgLow = _mm_unpacklo_epi8(c.b, c.g);
    const __m128i bgHigh = _mm_unpackhi_epi8(c.b, c.g);
    const __m128i r0Low = _mm_unpacklo_epi8(c.r, k.zero);
    const __m128i r0High = _mm_unpackhi_epi8(c.r, k.zero);
    store16(out, _mm_unpacklo_epi16(bgLow, r0Low));
    store16(out + 4, _mm_unpackhi_epi16(bgLow, r0Low));
    store16(out + 8, _mm_unpacklo_epi16(bgHigh, r0High));
    store16(out + 12, _mm_unpackhi_epi16(bgHigh, r0High));
}

// The 4:2:0 walk of the vector forms: a two-stage odd head, 16 pixels a step, a two-stage tail
// started as even. step(luma, u, v, i) converts pixels i to i + 15; store(i, colour) one pixel.
template <class Step, class Store>
void yuv420Row(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
               std::int32_t count, std::int32_t startColumn, Step step, Store store) {
    std::int32_t i = 0;
    if (count > 0 && (startColumn & 1)) {
        store(0, yuvToRgbTwoStage(luma[0], u[0], v[0]));
        ++u;
        ++v;
        i = 1;
    }
    for (; count - i >= 16; i += 16, u += 8, v += 8)
        step(yuv420Step(luma + i, u, v), i);
    rows::yuv420Row(luma + i, u, v, count - i, 0, rows::TwoStage{},
                    [&](std::int32_t j, Rgb c) { store(i + j, c); });
}

// The 4:2:2 walk of the vector forms, from the first pixel's own luma byte.
template <class Step, class Store>
void yuyvRow(const std::uint8_t* p, std::int32_t count, std::int32_t startColumn, Step step,
             Store store) {
    std::int32_t i = 0;
    if (count > 0 && (startColumn & 1)) {
        store(0, yuvToRgbTwoStage(p[0], p[-1], p[1]));
        p += 2;
        i = 1;
    }
    for (; count - i >= 16; i += 16, p += 32)
        step(yuyvStep(p), i);
    rows::yuyvRow(p, count - i, 0, rows::TwoStage{},
                  [&](std::int32_t j, Rgb c) { store(i + j, c); });
}

// Four pixels of 3 bytes (B, G, R) from the first 12 bytes of a vector, as 32-bit lanes whose top
// byte is undefined.
__m128i spread3To4(__m128i v) {
    const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    return _mm_unpacklo_epi64(p01, p23);
}

// Sixteen pixels as four vectors of four 32-bit pixels with the channel bytes in their low three
// bytes (the fourth byte is undefined): 48 bytes of 3-byte pixels or 64 bytes of 4-byte ones.
struct Pixels16 {
    __m128i q[4];
};

Pixels16 load3ByteStep(const std::uint8_t* source) {
    const __m128i a = load16(source);
    const __m128i b = load16(source + 16);
    const __m128i c = load16(source + 32);
    return {{spread3To4(a), spread3To4(_mm_or_si128(_mm_srli_si128(a, 12), _mm_slli_si128(b, 4))),
             spread3To4(_mm_or_si128(_mm_srli_si128(b, 8), _mm_slli_si128(c, 8))),
             spread3To4(_mm_srli_si128(c, 4))}};
}

Pixels16 load4ByteStep(const std::uint8_t* source) {
    return {{load16(source), load16(source + 16), load16(source + 32), load16(source + 48)}};
}

// Narrows two vectors of 32-bit values of 0 to 65535 to eight 16-bit lanes without saturation.
__m128i narrow32To16(__m128i low, __m128i high) {
    return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                           _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
}

// 565 of 32-bit pixels whose first byte is B (redFirst false) or R (redFirst true).
template <bool redFirst> __m128i pixels565(__m128i p) {
    const __m128i green = _mm_and_si128(_mm_srli_epi32(p, 5), _mm_set1_epi32(0x07E0));
    if constexpr (redFirst) {
        const __m128i red = _mm_and_si128(_mm_slli_epi32(p, 8), _mm_set1_epi32(0xF800));
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 19), _mm_set1_epi32(0x1F));
        return _mm_or_si128(_mm_or_si128(red, green), blue);
    } else {
        const __m128i red = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xF800));
        const __m128i blue = _mm_and_si128(_mm_srli_epi32(p, 3), _mm_set1_epi32(0x1F));
        return _mm_or_si128(_mm_or_si128(red, green), blue);
    }
}

// 323 of 32-bit pixels, one value of 0 to 255 per 32-bit lane.
template <bool redFirst> __m128i pixels323(__m128i p) {
    const __m128i m = _mm_and_si128(p, k.residualMask);
    const __m128i green = _mm_and_si128(_mm_srli_epi32(m, 5), _mm_set1_epi32(0x18));
    if constexpr (redFirst) {
        const __m128i red = _mm_and_si128(_mm_slli_epi32(m, 5), _mm_set1_epi32(0xE0));
        return _mm_or_si128(_mm_or_si128(red, green), _mm_srli_epi32(m, 16));
    } else {
        const __m128i red = _mm_srli_epi32(m, 11);
        return _mm_and_si128(_mm_or_si128(_mm_or_si128(red, green), m), k.lowByteOf32);
    }
}

template <bool redFirst> void store565(std::uint16_t* out, const Pixels16& p) {
    store16(out, narrow32To16(pixels565<redFirst>(p.q[0]), pixels565<redFirst>(p.q[1])));
    store16(out + 8, narrow32To16(pixels565<redFirst>(p.q[2]), pixels565<redFirst>(p.q[3])));
}

template <bool redFirst> void store323(std::uint8_t* out, const Pixels16& p) {
    const __m128i low = _mm_packs_epi32(pixels323<redFirst>(p.q[0]), pixels323<redFirst>(p.q[1]));
    const __m128i high = _mm_packs_epi32(pixels323<redFirst>(p.q[2]), pixels323<redFirst>(p.q[3]));
    store16(out, _mm_packus_epi16(low, high));
}

// The forward transform of eight 32-bit pixels (two vectors) whose first byte is B (redFirst
// false) or R, stored at sample i of the plane rows.
template <bool redFirst>
void storeRct8(const RctPlaneRows& planes, std::int32_t i, __m128i low, __m128i high) {
    auto channel = [](__m128i a, __m128i b, int shift) {
        return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, shift), k.lowByteOf32),
                               _mm_and_si128(_mm_srli_epi32(b, shift), k.lowByteOf32));
    };
    const __m128i first = channel(low, high, 0);
    const __m128i g = channel(low, high, 8);
    const __m128i third = channel(low, high, 16);
    const __m128i r = redFirst ? first : third;
    const __m128i b = redFirst ? third : first;
    const __m128i y = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(r, b), _mm_slli_epi16(g, 1)), 2);
    const std::int32_t at = planes.startColumn + i;
    store16(planes.luma + at, y);
    store16(planes.redDifference + at, _mm_sub_epi16(r, g));
    store16(planes.blueDifference + at, _mm_sub_epi16(b, g));
}

template <bool redFirst>
void word32RowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 8; i += 8)
        storeRct8<redFirst>(planes, i, load16(source + i), load16(source + i + 4));
    for (; i < count; ++i) {
        const std::uint32_t w = rows::loadWord(source, i);
        const Rgb c = redFirst ? PixTypeXbgrBase::toRgb(w) : PixTypeXrgbBase::toRgb(w);
        rows::storeRct(planes, i, rctForward(c.r, c.g, c.b));
    }
}

template <bool aligned> __m128i loadRctSource(const std::uint8_t* p) {
    if constexpr (aligned)
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    else
        return load16(p);
}

template <bool aligned> void storeRctSample(std::int16_t* p, __m128i v) {
    if constexpr (aligned)
        _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
    else
        store16(p, v);
}

// Eight 4:2:2 pixels (16 bytes, four groups) into the transform: 32-bit products, shifted by 15
// and 13, narrowed with signed saturation and clamped to -255 to 255, exactly as the scalar form.
template <bool aligned>
void yuyvRctSteps(const std::uint8_t*& source, const RctPlaneRows& planes, std::int32_t& i,
                  std::int32_t count) {
    // Pairs of 16-bit factors for madd over the (U, V) lanes of each group, and the offsets.
    static const __m128i lumaChroma = _mm_set1_epi32((-247 << 16) | 10107);
    static const __m128i redDifference = _mm_set1_epi32((19733 << 16) | 3209);
    static const __m128i blueDifference = _mm_set1_epi32((6660 << 16) | 19734);
    static const __m128i halfLumaFactor = _mm_set1_epi16(19078);
    static const __m128i lumaOffset = _mm_set1_epi32(1856192);
    static const __m128i differenceOffsets = _mm_set_epi32(3378432, 3378432, 2936576, 2936576);
    for (; count - i >= 8; i += 8, source += 16) {
        const __m128i groups = loadRctSource<aligned>(source);
        const __m128i luma = _mm_and_si128(groups, k.lowByteOf16);
        const __m128i chroma = _mm_srli_epi16(groups, 8);

        // (3209U + 19733V) of groups 0-3 in lanes 0-1 packed, then (19734U + 6660V).
        const __m128i red = _mm_madd_epi16(chroma, redDifference);
        const __m128i blue = _mm_madd_epi16(chroma, blueDifference);
        const __m128i redLow = _mm_unpacklo_epi64(red, blue);  // r0 r1 b0 b1
        const __m128i redHigh = _mm_unpackhi_epi64(red, blue); // r2 r3 b2 b3
        auto difference = [&](__m128i sums) {
            return _mm_srai_epi32(_mm_sub_epi32(sums, differenceOffsets), 13);
        };
        // r0 r1 b0 b1 r2 r3 b2 b3, saturated to 16 bits, then clamped.
        __m128i differences = _mm_packs_epi32(difference(redLow), difference(redHigh));
        differences = _mm_min_epi16(_mm_max_epi16(differences, k.rctLowerBound), k.rctUpperBound);
        // r0 r1 r2 r3 b0 b1 b2 b3
        differences = _mm_shuffle_epi32(differences, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i redSamples = _mm_unpacklo_epi16(differences, differences);
        const __m128i blueSamples = _mm_unpackhi_epi16(differences, differences);

        // 38156Y as (Y, Y) · (19078, 19078), plus the pair's (10107U - 247V).
        const __m128i chromaTerm = _mm_madd_epi16(chroma, lumaChroma);
        auto lumaSamples = [&](__m128i lumaPairs, __m128i chromaPairs) {
            const __m128i sum =
                _mm_add_epi32(_mm_madd_epi16(lumaPairs, halfLumaFactor), chromaPairs);
            return _mm_srai_epi32(_mm_sub_epi32(sum, lumaOffset), 15);
        };
        const __m128i lumaLow = lumaSamples(_mm_unpacklo_epi16(luma, luma),
                                            _mm_shuffle_epi32(chromaTerm, _MM_SHUFFLE(1, 1, 0, 0)));
        const __m128i lumaHigh = lumaSamples(
            _mm_unpackhi_epi16(luma, luma), _mm_shuffle_epi32(chromaTerm, _MM_SHUFFLE(3, 3, 2, 2)));
        __m128i lumaOut = _mm_packs_epi32(lumaLow, lumaHigh);
        lumaOut = _mm_min_epi16(_mm_max_epi16(lumaOut, k.rctLowerBound), k.rctUpperBound);

        const std::int32_t at = planes.startColumn + i;
        storeRctSample<aligned>(planes.luma + at, lumaOut);
        storeRctSample<aligned>(planes.redDifference + at, redSamples);
        storeRctSample<aligned>(planes.blueDifference + at, blueSamples);
    }
}

bool isAligned16(const void* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

// The 5:6:5 and 3:2:3 planes written together: eight pixels from vector lanes, or one pixel.
struct TwoPlaneStore {
    std::uint16_t* out565;
    std::uint8_t* out323;
    void operator()(const Rgb16& c, std::int32_t i) const {
        store565(out565 + i, c);
        store16(out323 + i, pack323(c.r, c.g, c.b));
    }
    void operator()(std::int32_t i, Rgb c) const {
        out565[i] = pixel::pack565(c);
        out323[i] = pixel::pack323(c);
    }
};

} // namespace

void yuv420RowTo565(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint16_t* out, std::int32_t count, std::int32_t startColumn) {
    yuv420Row(
        luma, u, v, count, startColumn,
        [out](const Rgb16& c, std::int32_t i) { store565(out + i, c); },
        [out](std::int32_t i, Rgb c) { out[i] = pixel::pack565(c); });
}

void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn) {
    yuv420Row(
        luma, u, v, count, startColumn,
        [out](const Rgb16& c, std::int32_t i) { storeXrgb(out + i, c); },
        [out](std::int32_t i, Rgb c) { out[i] = packXrgb(c); });
}

void yuv420RowTo565And323(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                          std::uint16_t* out565, std::uint8_t* out323, std::int32_t count,
                          std::int32_t startColumn) {
    yuv420Row(luma, u, v, count, startColumn, TwoPlaneStore{out565, out323},
              TwoPlaneStore{out565, out323});
}

void yuyvRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count,
                  std::int32_t startColumn) {
    yuyvRow(
        source, count, startColumn, [out](const Rgb16& c, std::int32_t i) { store565(out + i, c); },
        [out](std::int32_t i, Rgb c) { out[i] = pixel::pack565(c); });
}

void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn) {
    yuyvRow(source, count, startColumn, TwoPlaneStore{out565, out323},
            TwoPlaneStore{out565, out323});
}

void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn) {
    yuyvRow(
        source, count, startColumn,
        [out](const Rgb16& c, std::int32_t i) { storeXrgb(out + i, c); },
        [out](std::int32_t i, Rgb c) { out[i] = packXrgb(c); });
}

void rgbRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count) {
    std::int32_t i = 0;
    const std::int32_t step = 3 + extraBytes;
    for (; count - i >= 16; i += 16) {
        const std::uint8_t* at = source + i * step;
        store565<false>(out + i, extraBytes ? load4ByteStep(at) : load3ByteStep(at));
    }
    rows::packedRgbRow<2, 0>(source + i * step, extraBytes, count - i,
                             [&](std::int32_t j, Rgb c) { out[i + j] = pixel::pack565(c); });
}

void rgbRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count) {
    std::int32_t i = 0;
    const std::int32_t step = 3 + extraBytes;
    for (; count - i >= 16; i += 16) {
        const std::uint8_t* at = source + i * step;
        const Pixels16 p = extraBytes ? load4ByteStep(at) : load3ByteStep(at);
        store565<false>(out565 + i, p);
        store323<false>(out323 + i, p);
    }
    rows::packedRgbRow<2, 0>(source + i * step, extraBytes, count - i, [&](std::int32_t j, Rgb c) {
        out565[i + j] = pixel::pack565(c);
        out323[i + j] = pixel::pack323(c);
    });
}

void bgrxRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 16; i += 16)
        store565<true>(out + i, load4ByteStep(source + i * 4));
    rows::packedRgbRow<0, 2>(source + i * 4, 1, count - i,
                             [&](std::int32_t j, Rgb c) { out[i + j] = pixel::pack565(c); });
}

void bgrxRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 16; i += 16) {
        const Pixels16 p = load4ByteStep(source + i * 4);
        store565<true>(out565 + i, p);
        store323<true>(out323 + i, p);
    }
    rows::packedRgbRow<0, 2>(source + i * 4, 1, count - i, [&](std::int32_t j, Rgb c) {
        out565[i + j] = pixel::pack565(c);
        out323[i + j] = pixel::pack323(c);
    });
}

void rgb24RowToRct(const std::uint8_t* source, const RctPlaneRows& planes, std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 16; i += 16) {
        const Pixels16 p = load3ByteStep(source + i * 3);
        storeRct8<false>(planes, i, p.q[0], p.q[1]);
        storeRct8<false>(planes, i + 8, p.q[2], p.q[3]);
    }
    rows::packedRgbRow<2, 0>(source + i * 3, 0, count - i, [&](std::int32_t j, Rgb c) {
        rows::storeRct(planes, i + j, rctForward(c.r, c.g, c.b));
    });
}

void xrgbRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    word32RowToRct<false>(source, planes, count);
}

void xbgrRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    word32RowToRct<true>(source, planes, count);
}

void yuyvRowToRct(const std::uint8_t* source, std::int32_t startColumn, const RctPlaneRows& planes,
                  std::int32_t count) {
    auto pixel = [&planes](std::int32_t i, int y, int u, int v) {
        rows::storeRct(
            planes, i,
            {yuvToRctLuma(y, u, v), yuvToRctRedDifference(u, v), yuvToRctBlueDifference(u, v)});
    };
    std::int32_t i = 0;
    if (count > 0 && (startColumn & 1)) {
        pixel(0, source[2], source[1], source[3]);
        source += 4;
        i = 1;
    }
    const std::int32_t at = planes.startColumn + i;
    if (isAligned16(source) && isAligned16(planes.luma + at) &&
        isAligned16(planes.redDifference + at) && isAligned16(planes.blueDifference + at))
        yuyvRctSteps<true>(source, planes, i, count);
    else
        yuyvRctSteps<false>(source, planes, i, count);
    for (; i + 1 < count; i += 2, source += 4) {
        pixel(i, source[0], source[1], source[3]);
        pixel(i + 1, source[2], source[1], source[3]);
    }
    if (i < count)
        pixel(i, source[0], source[1], source[3]);
}

} // namespace vx::sys::pixel::sse2
