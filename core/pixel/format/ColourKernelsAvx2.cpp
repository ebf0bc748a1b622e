#include "core/pixel/format/ColourKernelsAvx2.h"

#include "core/pixel/format/Avx2Access.h"
#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/ColourKernelsSse2.h"
#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/ScalarRows.h"

#include <immintrin.h>

#include <cstring>

namespace vx::sys::pixel::avx2 {

namespace {

// Thirty-two pixels as four vectors of eight 32-bit pixels, channels in the low three bytes
// (the fourth byte is ignored). The groups of four pixels are spread so that packing two
// vectors lane by lane gives sixteen pixels in order: q[0] holds groups 0 and 2, q[1] groups 1
// and 3, q[2] groups 4 and 6, q[3] groups 5 and 7.
struct Pixels32 {
    __m256i q[4];
};

__m256i loadHalves(const std::uint8_t* low, const std::uint8_t* high) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(load16(low)), load16(high), 1);
}

// Group k of 3-byte pixels lies at byte 12k; an even group is loaded from its first byte, an odd
// one from four bytes before it, so that no load reaches past the 96 bytes of the step.
Pixels32 load3ByteStep(const std::uint8_t* p) {
    const __m256i evenGroups =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                         -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i oddGroups =
        _mm256_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1, 4, 5, 6, -1, 7,
                         8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    return {{_mm256_shuffle_epi8(loadHalves(p, p + 24), evenGroups),
             _mm256_shuffle_epi8(loadHalves(p + 8, p + 32), oddGroups),
             _mm256_shuffle_epi8(loadHalves(p + 48, p + 72), evenGroups),
             _mm256_shuffle_epi8(loadHalves(p + 56, p + 80), oddGroups)}};
}

Pixels32 load4ByteStep(const std::uint8_t* p) {
    return {{loadHalves(p, p + 32), loadHalves(p + 16, p + 48), loadHalves(p + 64, p + 96),
             loadHalves(p + 80, p + 112)}};
}

// The 565 value of each 32-bit pixel, as multiply-adds: the masked channels weighted into eight
// times the value (R << 11 + G << 6 + B, each channel's kept bits only), then shifted down.
template <bool redFirst> __m256i pixels565(__m256i p) {
    const __m256i masked = _mm256_and_si256(p, _mm256_set1_epi32(0x00F8FCF8));
    if constexpr (redFirst) {
        // 32 × (64 R + 2 G) + B.
        const __m256i pairs = _mm256_maddubs_epi16(masked, _mm256_set1_epi32(0x00010240));
        return _mm256_srli_epi32(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010020)), 3);
    } else {
        // (B + 64 G) + 2048 R.
        const __m256i pairs = _mm256_maddubs_epi16(masked, _mm256_set1_epi32(0x00014001));
        return _mm256_srli_epi32(_mm256_madd_epi16(pairs, _mm256_set1_epi32(0x08000001)), 3);
    }
}

// The 323 value of each 32-bit pixel: 32 × (R & 7) + 8 × (G & 3) + (B & 7).
template <bool redFirst> __m256i pixels323(__m256i p) {
    const __m256i masked = _mm256_and_si256(p, _mm256_set1_epi32(0x00070307));
    const __m256i weights =
        redFirst ? _mm256_set1_epi32(0x00010820) : _mm256_set1_epi32(0x00200801);
    return _mm256_madd_epi16(_mm256_maddubs_epi16(masked, weights), _mm256_set1_epi32(0x00010001));
}

template <bool redFirst> void store565(std::uint16_t* out, const Pixels32& p) {
    store32(out, _mm256_packus_epi32(pixels565<redFirst>(p.q[0]), pixels565<redFirst>(p.q[1])));
    store32(out + 16,
            _mm256_packus_epi32(pixels565<redFirst>(p.q[2]), pixels565<redFirst>(p.q[3])));
}

template <bool redFirst> void store323(std::uint8_t* out, const Pixels32& p) {
    const __m256i low =
        _mm256_packus_epi32(pixels323<redFirst>(p.q[0]), pixels323<redFirst>(p.q[1]));
    const __m256i high =
        _mm256_packus_epi32(pixels323<redFirst>(p.q[2]), pixels323<redFirst>(p.q[3]));
    // Groups 0, 1, 4, 5 | 2, 3, 6, 7 after the in-lane pack.
    const __m256i bytes = _mm256_packus_epi16(low, high);
    store32(out, _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
}

// The part of a row of 3 + extraBytes byte pixels that the AVX2 steps convert.
template <bool redFirst, bool with323>
std::int32_t packedSteps(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                         std::uint8_t* out323, std::int32_t count) {
    const std::int32_t step = 3 + extraBytes;
    std::int32_t i = 0;
    for (; count - i >= 32; i += 32) {
        const std::uint8_t* at = source + i * step;
        const Pixels32 p = extraBytes ? load4ByteStep(at) : load3ByteStep(at);
        store565<redFirst>(out565 + i, p);
        if constexpr (with323)
            store323<redFirst>(out323 + i, p);
    }
    return i;
}

} // namespace

void rgbRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count) {
    const std::int32_t done = packedSteps<false, false>(source, extraBytes, out, nullptr, count);
    sse2::rgbRowTo565(source + done * (3 + extraBytes), extraBytes, out + done, count - done);
}

void rgbRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count) {
    const std::int32_t done = packedSteps<false, true>(source, extraBytes, out565, out323, count);
    sse2::rgbRowTo565And323(source + done * (3 + extraBytes), extraBytes, out565 + done,
                            out323 + done, count - done);
}

void bgrxRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count) {
    const std::int32_t done = packedSteps<true, false>(source, 1, out, nullptr, count);
    sse2::bgrxRowTo565(source + done * 4, out + done, count - done);
}

void bgrxRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count) {
    const std::int32_t done = packedSteps<true, true>(source, 1, out565, out323, count);
    sse2::bgrxRowTo565And323(source + done * 4, out565 + done, out323 + done, count - done);
}

void xrgbRowToRgb24(const std::uint8_t* source, std::uint8_t* out, std::int32_t count) {
    // Each 128 bits of four pixels packed into their first twelve bytes, then the two halves
    // joined: 24 bytes of eight pixels. Every store writes 32 bytes, the last 8 of which the next
    // step overwrites; the steps stop while a whole store still lies inside the row. Four steps
    // a round keep the loop's own work out of the way of the stores.
    const __m256i pack = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0,
                                          1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i join = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
    auto step = [&](std::int32_t at) {
        const __m256i packed = _mm256_shuffle_epi8(load32(source + 4 * at), pack);
        store32(out + 3 * at, _mm256_permutevar8x32_epi32(packed, join));
    };
    std::int32_t i = 0;
    for (; count - i >= 35; i += 32)
        for (std::int32_t k = 0; k < 32; k += 8)
            step(i + k);
    for (; count - i >= 11; i += 8)
        step(i);
    rows::xrgbRowToRgb24(source + 4 * i, out + 3 * i, count - i);
}

void xrgbRowToRgb30(const std::uint8_t* source, std::uint8_t* out, std::int32_t count) {
    // A channel x widens to x << 2 | x >> 6, the top ten bits of x * 257 >> 6 (the byte repeated).
    // One byte shuffle puts B and R each into a 16-bit lane twice; one unsigned multiply-high
    // widens both in place, B at bits 0-9 and R at bits 20-29, where R's own low bits also fall
    // into bits 16-19 and are masked off. G repeated into bytes 1 and 2 and shifted down four bits
    // is G << 12 with its top two bits at 10-11, below which its low bits are masked off. Seven
    // operations, two on the shuffle unit, two on the multiply and shift units.
    const __m256i blueRedTwice =
        _mm256_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 0, 0, 2, 2, 4, 4, 6,
                         6, 8, 8, 10, 10, 12, 12, 14, 14);
    const __m256i greenTwice =
        _mm256_setr_epi8(-1, 1, 1, -1, -1, 5, 5, -1, -1, 9, 9, -1, -1, 13, 13, -1, -1, 1, 1, -1, -1,
                         5, 5, -1, -1, 9, 9, -1, -1, 13, 13, -1);
    const __m256i widen = _mm256_set1_epi32(0x40000400);
    const __m256i blueRedBits = _mm256_set1_epi32(0x3FF003FF);
    const __m256i greenBits = _mm256_set1_epi32(0x000FFC00);
    auto step = [&](std::int32_t at) {
        const __m256i pixels = load32(source + 4 * at);
        const __m256i blueRed =
            _mm256_mulhi_epu16(_mm256_shuffle_epi8(pixels, blueRedTwice), widen);
        const __m256i green = _mm256_srli_epi32(_mm256_shuffle_epi8(pixels, greenTwice), 4);
        store32(out + 4 * at, _mm256_or_si256(_mm256_and_si256(blueRed, blueRedBits),
                                              _mm256_and_si256(green, greenBits)));
    };
    std::int32_t i = 0;
    for (; count - i >= 32; i += 32)
        for (std::int32_t k = 0; k < 32; k += 8)
            step(i + k);
    for (; count - i >= 8; i += 8)
        step(i);
    rows::xrgbRowToRgb30(source + 4 * i, out + 4 * i, count - i);
}

void samplePixels32(const std::uint8_t* row, const std::int32_t* columns, std::uint8_t* out,
                    std::int32_t count) {
    // Eight plain loads joined into one store: faster than a gather on the processors at hand.
    auto pixel = [row](std::int32_t column) {
        std::int32_t value;
        std::memcpy(&value, row + std::ptrdiff_t{column} * 4, sizeof value);
        return value;
    };
    std::int32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const std::int32_t* c = columns + i;
        store32(out + 4 * i, _mm256_setr_epi32(pixel(c[0]), pixel(c[1]), pixel(c[2]), pixel(c[3]),
                                               pixel(c[4]), pixel(c[5]), pixel(c[6]), pixel(c[7])));
    }
    rows::samplePixels32(row, columns + i, out + 4 * i, count - i);
}

namespace {

// The forward transform of sixteen 32-bit pixels whose first byte is B (redFirst false) or R,
// stored at sample i of the plane rows. Each 128 bits of four pixels is split into 16-bit lanes
// of its first and second channel, and of its third; loading pixels 0-3 with 8-11 and 4-7 with
// 12-15 makes the 64-bit unpacks give sixteen samples in order.
template <bool redFirst>
void word32RctStep(const std::uint8_t* p, const RctPlaneRows& planes, std::int32_t i) {
    const __m256i firstSecond =
        _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1, 0, -1, 4, -1, 8,
                         -1, 12, -1, 1, -1, 5, -1, 9, -1, 13, -1);
    const __m256i thirdOnly =
        _mm256_setr_epi8(2, -1, 6, -1, 10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, -1, 6, -1,
                         10, -1, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i a = loadHalves(p, p + 32);
    const __m256i b = loadHalves(p + 16, p + 48);
    const __m256i splitA = _mm256_shuffle_epi8(a, firstSecond);
    const __m256i splitB = _mm256_shuffle_epi8(b, firstSecond);
    const __m256i first = _mm256_unpacklo_epi64(splitA, splitB);
    const __m256i g = _mm256_unpackhi_epi64(splitA, splitB);
    const __m256i third =
        _mm256_unpacklo_epi64(_mm256_shuffle_epi8(a, thirdOnly), _mm256_shuffle_epi8(b, thirdOnly));
    const __m256i r = redFirst ? first : third;
    const __m256i blue = redFirst ? third : first;
    const __m256i y =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(r, blue), _mm256_slli_epi16(g, 1)), 2);
    const std::int32_t at = planes.startColumn + i;
    store32(planes.luma + at, y);
    store32(planes.redDifference + at, _mm256_sub_epi16(r, g));
    store32(planes.blueDifference + at, _mm256_sub_epi16(blue, g));
}

template <bool redFirst>
std::int32_t word32RctSteps(const std::uint32_t* source, const RctPlaneRows& planes,
                            std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 16; i += 16)
        word32RctStep<redFirst>(reinterpret_cast<const std::uint8_t*>(source + i), planes, i);
    return i;
}

RctPlaneRows advanced(const RctPlaneRows& planes, std::int32_t by) {
    return {planes.luma, planes.redDifference, planes.blueDifference, planes.startColumn + by};
}

ConstRctPlaneRows advanced(const ConstRctPlaneRows& planes, std::int32_t by) {
    return {planes.luma, planes.redDifference, planes.blueDifference, planes.startColumn + by};
}

// Sixteen "NM30" pixels, loaded as for word32RctStep, into the transform at 10-bit precision.
void rgb30RctStep(const std::uint8_t* p, const RctPlaneRows& planes, std::int32_t i) {
    const __m256i a = loadHalves(p, p + 32);
    const __m256i b = loadHalves(p + 16, p + 48);
    const __m256i tenBits = _mm256_set1_epi32(0x3FF);
    auto channel = [&](int shift) {
        return _mm256_packs_epi32(_mm256_and_si256(_mm256_srli_epi32(a, shift), tenBits),
                                  _mm256_and_si256(_mm256_srli_epi32(b, shift), tenBits));
    };
    const __m256i r = channel(20);
    const __m256i g = channel(10);
    const __m256i blue = channel(0);
    const __m256i y =
        _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(r, blue), _mm256_slli_epi16(g, 1)), 2);
    const std::int32_t at = planes.startColumn + i;
    store32(planes.luma + at, y);
    store32(planes.redDifference + at, _mm256_sub_epi16(r, g));
    store32(planes.blueDifference + at, _mm256_sub_epi16(blue, g));
}

} // namespace

void rgb30RowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 16; i += 16)
        rgb30RctStep(reinterpret_cast<const std::uint8_t*>(source + i), planes, i);
    for (; i < count; ++i) {
        const auto c = PixTypeRgb30Base::toChannels10({rows::loadWord(source, i)});
        rows::storeRct(planes, i, rctForward(c.r, c.g, c.b));
    }
}

void rctRowToRgb30(const ConstRctPlaneRows& planes, std::uint32_t* destination,
                   std::int32_t count) {
    // The inverse in 16-bit lanes: the sum and G wrap as the scalar form's 16-bit values do; R and
    // B, which it works out in full width, are added with saturation, which changes no clamped
    // result.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i top = _mm256_set1_epi16(1023);
    std::int32_t i = 0;
    for (; count - i >= 16; i += 16) {
        const std::int32_t at = planes.startColumn + i;
        const __m256i y = load32(planes.luma + at);
        const __m256i p1 = load32(planes.redDifference + at);
        const __m256i p2 = load32(planes.blueDifference + at);
        const __m256i g = _mm256_sub_epi16(y, _mm256_srai_epi16(_mm256_add_epi16(p1, p2), 2));
        auto clamp = [&](__m256i v) { return _mm256_min_epi16(_mm256_max_epi16(v, zero), top); };
        const __m256i r = clamp(_mm256_adds_epi16(g, p1));
        const __m256i blue = clamp(_mm256_adds_epi16(g, p2));
        const __m256i green = clamp(g);
        // Bits 0-15 and 16-31 of each pixel: B with the low six bits of G, then the high four
        // bits of G with R.
        const __m256i low = _mm256_or_si256(blue, _mm256_slli_epi16(green, 10));
        const __m256i high = _mm256_or_si256(_mm256_srli_epi16(green, 6), _mm256_slli_epi16(r, 4));
        const __m256i first = _mm256_unpacklo_epi16(low, high);  // pixels 0-3 | 8-11
        const __m256i second = _mm256_unpackhi_epi16(low, high); // pixels 4-7 | 12-15
        store32(destination + i, _mm256_permute2x128_si256(first, second, 0x20));
        store32(destination + i + 8, _mm256_permute2x128_si256(first, second, 0x31));
    }
    rows::rctRowToRgb30(advanced(planes, i), destination + i, count - i);
}

void xrgbRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    const std::int32_t done = word32RctSteps<false>(source, planes, count);
    sse2::xrgbRowToRct(source + done, advanced(planes, done), count - done);
}

void xbgrRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count) {
    const std::int32_t done = word32RctSteps<true>(source, planes, count);
    sse2::xbgrRowToRct(source + done, advanced(planes, done), count - done);
}

} // namespace vx::sys::pixel::avx2
