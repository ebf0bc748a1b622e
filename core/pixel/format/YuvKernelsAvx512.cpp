#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/ColourKernelsAvx2.h"
#include "core/pixel/format/ColourKernelsAvx512.h"
#include "core/pixel/format/ColourKernelsSse2.h"
#include "core/pixel/format/OverlappedSteps.h"

// GCC 12 takes the vectors its own AVX-512 header leaves undefined on purpose
// (_mm512_undefined_epi32) for uninitialised reads once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

// The YUV kernels of the AVX-512 forms: the arithmetic of the AVX2 forms (YuvKernelsAvx2.cpp) on
// 64 pixels a step. Each 128 bits of a vector does what each 128 bits of the AVX2 vector does,
// so the wider vectors halve the operations a pixel; the bitwise joins of the stores take one
// ternary-logic operation where AVX2 needs three.
namespace vx::sys::pixel::avx512 {

namespace {

__m512i load64(const void* p) {
    return _mm512_loadu_si512(p);
}
void store64(void* p, __m512i v) {
    _mm512_storeu_si512(p, v);
}

// One 128-bit constant in every 128 bits.
__m512i everyLane(__m128i lane) {
    return _mm512_broadcast_i32x4(lane);
}

// Bits of `ifSet` where `mask` is 1, of `ifClear` where it is 0. The ternary-logic operation
// overwrites its first operand: the mask, a constant kept in a register, goes last.
__m512i select(__m512i mask, __m512i ifSet, __m512i ifClear) {
    return _mm512_ternarylogic_epi32(ifSet, ifClear, mask, 0xE4);
}

// Which pairs each 128 bits of the samples hold, chosen for the store (every 16-bit lane is one
// chroma pair, as in the AVX2 forms):
// - PairOrder::halves: 128 bits k hold pairs 4k-4k+3 and 16+4k-19+4k, so that the 8-bit and
//   16-bit interleaves give pixels 0-31 in one vector and 32-63 in the next.
// - PairOrder::spread: 128 bits k hold pairs 2k, 2k+1, 8+2k, 9+2k, 16+2k, 17+2k, 24+2k, 25+2k,
//   so that the interleaves that widen the channels into 32-bit pixels give pixels 0-15, 16-31,
//   32-47 and 48-63.
enum class PairOrder { halves, spread };

struct ScaledSamples {
    __m512i luma[2]; // the even and the odd pixels
    __m512i u;
    __m512i v;
};

// The operands of the two-stage products, as yuyvScaledSamples of the AVX2 form computes them.
// For the spread order each 64-byte load first has its 4-byte groups (pairs) permuted so that
// 128 bits k of the first load hold pairs 2k, 2k+1, 8+2k, 9+2k.
template <PairOrder order>
[[gnu::always_inline]] inline ScaledSamples scaledSamples(const std::uint8_t* source) {
    const __m512i split =
        everyLane(_mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15));
    __m512i low = load64(source);
    __m512i high = load64(source + 64);
    if constexpr (order == PairOrder::spread) {
        const __m512i pairs =
            _mm512_setr_epi32(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
        low = _mm512_permutexvar_epi32(pairs, low);
        high = _mm512_permutexvar_epi32(pairs, high);
    }
    const __m512i first = _mm512_shuffle_epi8(low, split);
    const __m512i second = _mm512_shuffle_epi8(high, split);
    const __m512i luma = _mm512_unpacklo_epi64(first, second);
    const __m512i chroma = _mm512_unpackhi_epi64(first, second);
    const __m512i highBytes = _mm512_set1_epi16(-256);
    auto scaledLuma = [](__m512i timesHalf) {
        return _mm512_sub_epi16(_mm512_avg_epu16(timesHalf, _mm512_setzero_si512()),
                                _mm512_set1_epi16(16 << 7));
    };
    const __m512i centred = _mm512_xor_si512(chroma, _mm512_set1_epi8(-128));
    return {{scaledLuma(_mm512_slli_epi16(luma, 8)), scaledLuma(_mm512_and_si512(luma, highBytes))},
            _mm512_srai_epi16(_mm512_slli_epi16(centred, 8), 1),
            _mm512_srai_epi16(_mm512_and_si512(centred, highBytes), 1)};
}

// The same operands for 64 pixels of 4:2:0 in spread pair order: the luma's 32-bit units (two
// pairs each) and the chroma samples widened to 16 bits are put in that order by one permutation
// each; then 128 times each sample less its offset, as yuvTerms of the AVX2 form computes it.
[[gnu::always_inline]] inline ScaledSamples
yuv420SpreadSamples(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v) {
    const __m512i spread = _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i pairs = _mm512_permutexvar_epi32(spread, load64(luma));
    auto chroma = [&spread](const std::uint8_t* samples) {
        const __m512i wide =
            _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples)));
        return _mm512_slli_epi16(
            _mm512_sub_epi16(_mm512_permutexvar_epi32(spread, wide), _mm512_set1_epi16(128)), 7);
    };
    auto scaledLuma = [](__m512i samples) {
        return _mm512_slli_epi16(_mm512_sub_epi16(samples, _mm512_set1_epi16(16)), 7);
    };
    return {{scaledLuma(_mm512_and_si512(pairs, _mm512_set1_epi16(0x00FF))),
             scaledLuma(_mm512_srli_epi16(pairs, 8))},
            chroma(u),
            chroma(v)};
}

// The channels of 64 pixels as bytes, clamped by the saturation of the byte packing: in each 128
// bits the even pixels of its eight pairs, then the odd ones.
struct ChannelBytes {
    __m512i r;
    __m512i g;
    __m512i b;
};

[[gnu::always_inline]] inline ChannelBytes channelBytes(const ScaledSamples& s) {
    __m512i w[2];
    for (int h = 0; h < 2; ++h)
        w[h] = _mm512_mulhi_epi16(s.luma[h], _mm512_set1_epi16(yuvLumaFactor));
    const __m512i red = _mm512_mulhi_epi16(s.v, _mm512_set1_epi16(yuvRedFromV));
    const __m512i green =
        _mm512_add_epi16(_mm512_mulhi_epi16(s.v, _mm512_set1_epi16(yuvGreenFromV)),
                         _mm512_mulhi_epi16(s.u, _mm512_set1_epi16(yuvGreenFromU)));
    const __m512i blue = _mm512_mulhi_epi16(s.u, _mm512_set1_epi16(yuvBlueFromU));
    // (x + 8) >> 4 as the rounded multiply by 2048.
    const __m512i sixteenth = _mm512_set1_epi16(2048);
    auto bytes = [&](__m512i even, __m512i odd) {
        return _mm512_packus_epi16(_mm512_mulhrs_epi16(even, sixteenth),
                                   _mm512_mulhrs_epi16(odd, sixteenth));
    };
    return {bytes(_mm512_add_epi16(w[0], red), _mm512_add_epi16(w[1], red)),
            bytes(_mm512_sub_epi16(w[0], green), _mm512_sub_epi16(w[1], green)),
            bytes(_mm512_add_epi16(w[0], blue), _mm512_add_epi16(w[1], blue))};
}

// Byte-wise shifts done as 16-bit shifts; the bits moved in from the neighbouring byte fall where
// the selection takes the other operand.
[[gnu::always_inline]] inline void store565(std::uint16_t* out, const ChannelBytes& c,
                                            __m512i greenUp3) {
    const __m512i high =
        select(_mm512_set1_epi8(static_cast<char>(0xF8)), c.r, _mm512_srli_epi16(c.g, 5));
    const __m512i low =
        select(_mm512_set1_epi8(static_cast<char>(0xE0)), greenUp3, _mm512_srli_epi16(c.b, 3));
    const __m512i even = _mm512_unpacklo_epi8(low, high);
    const __m512i odd = _mm512_unpackhi_epi8(low, high);
    store64(out, _mm512_unpacklo_epi16(even, odd));
    store64(out + 32, _mm512_unpackhi_epi16(even, odd));
}

// The 323 bytes, put in pixel order by one in-lane byte shuffle (pairs 4k-4k+3 | 16+4k-19+4k in
// 128 bits k) and one 64-bit permutation.
[[gnu::always_inline]] inline void store323(std::uint8_t* out, const ChannelBytes& c,
                                            __m512i greenUp3) {
    const __m512i greenBlue = select(_mm512_set1_epi8(0x18), greenUp3, c.b);
    const __m512i value =
        select(_mm512_set1_epi8(static_cast<char>(0xE0)), _mm512_slli_epi16(c.r, 5), greenBlue);
    const __m512i interleave =
        everyLane(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    store64(out, _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                          _mm512_shuffle_epi8(value, interleave)));
}

// From channel bytes in spread pair order, as the AVX2 form's XRGB store: R put in pixel order by
// one byte shuffle and widened with a zero top byte, B and G interleaved into the low halves.
[[gnu::always_inline]] inline void storeXrgb(std::uint32_t* out, const ChannelBytes& c) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i red = _mm512_shuffle_epi8(
        c.r, everyLane(_mm_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15)));
    const __m512i evenLow = _mm512_unpacklo_epi8(c.b, c.g);
    const __m512i oddLow = _mm512_unpackhi_epi8(c.b, c.g);
    // 128 bits k of [0]: pixels 4k-4k+3 and 16+4k-19+4k; of [1]: the same 32 pixels later.
    const __m512i low[2] = {_mm512_unpacklo_epi16(evenLow, oddLow),
                            _mm512_unpackhi_epi16(evenLow, oddLow)};
    const __m512i high[2] = {_mm512_unpacklo_epi8(red, zero), _mm512_unpackhi_epi8(red, zero)};
    for (int k = 0; k < 2; ++k) {
        store64(out + 32 * k, _mm512_unpacklo_epi16(low[k], high[k]));
        store64(out + 32 * k + 16, _mm512_unpackhi_epi16(low[k], high[k]));
    }
}

template <PairOrder order, class Store>
std::int32_t byteSteps(const std::uint8_t* p, std::int32_t count, Store store) {
    return overlappedSteps<64>(
        count, [p](std::int32_t i) { return channelBytes(scaledSamples<order>(p + 2 * i)); },
        store);
}

} // namespace

// An odd head pixel goes to the SSE2 form and the rest of the row after the 64-pixel steps to
// the AVX2 form, which convert them exactly as they would in a row of their own.
void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuv420RowToXrgb(luma, u, v, out, head, startColumn);
    luma += head, u += head, v += head, out += head, count -= head;
    const std::int32_t done = overlappedSteps<64>(
        count,
        [luma, u, v](std::int32_t i) {
            return channelBytes(yuv420SpreadSamples(luma + i, u + i / 2, v + i / 2));
        },
        [out](const ChannelBytes& c, std::int32_t i) { storeXrgb(out + i, c); });
    avx2::yuv420RowToXrgb(luma + done, u + done / 2, v + done / 2, out + done, count - done, 0);
}

void yuyvRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count,
                  std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowTo565(source, out, head, startColumn);
    source += 2 * head, out += head, count -= head;
    const std::int32_t done =
        byteSteps<PairOrder::halves>(source, count, [out](const ChannelBytes& c, std::int32_t i) {
            store565(out + i, c, _mm512_slli_epi16(c.g, 3));
        });
    avx2::yuyvRowTo565(source + 2 * done, out + done, count - done, 0);
}

void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowTo565And323(source, out565, out323, head, startColumn);
    source += 2 * head, out565 += head, out323 += head, count -= head;
    const std::int32_t done = byteSteps<PairOrder::halves>(
        source, count, [out565, out323](const ChannelBytes& c, std::int32_t i) {
            const __m512i greenUp3 = _mm512_slli_epi16(c.g, 3);
            store565(out565 + i, c, greenUp3);
            store323(out323 + i, c, greenUp3);
        });
    avx2::yuyvRowTo565And323(source + 2 * done, out565 + done, out323 + done, count - done, 0);
}

void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowToXrgb(source, out, head, startColumn);
    source += 2 * head, out += head, count -= head;
    const std::int32_t done = byteSteps<PairOrder::spread>(
        source, count, [out](const ChannelBytes& c, std::int32_t i) { storeXrgb(out + i, c); });
    avx2::yuyvRowToXrgb(source + 2 * done, out + done, count - done, 0);
}

} // namespace vx::sys::pixel::avx512
