#include "core/pixel/format/Avx2Access.h"
#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/ColourKernelsAvx2.h"
#include "core/pixel/format/ColourKernelsSse2.h"
#include "core/pixel/format/OverlappedSteps.h"

#include <immintrin.h>

// The YUV kernels of the AVX2 forms (see ColourKernelsAvx2.h).
namespace vx::sys::pixel::avx2 {

namespace {

// Thirty-two pixels of 4:2:0 or 4:2:2 in pair order: every 16-bit lane stands for one chroma
// pair, its even pixel in the low byte of `luma` and its odd pixel in the high byte. Which pairs
// each 128 bits hold is chosen for the store, whose in-lane interleaves must give pixels in order
// with no shuffle of the chroma terms:
// - PairOrder::halves: pairs 0-3 and 8-11 low, 4-7 and 12-15 high; an interleave of even and odd
//   results gives pixels 0-15 in one vector and 16-31 in the next (16-bit and 8-bit stores).
// - PairOrder::spread: pairs 0, 1, 4, 5, 8, 9, 12, 13 low, the others high; the two interleaves
//   that widen 16-bit results into 32-bit pixels give pixels 0-7, 8-15, 16-23, 24-31.
enum class PairOrder { halves, spread };

struct PairPixels {
    __m256i luma;
    __m256i u;
    __m256i v;
};

// The terms of the two-stage arithmetic exactly as the scalar form computes them, each product
// shifted on its own: the high half of (x << 7) * factor is (x * factor) >> 9. `w` holds the
// luma terms of the even [0] and the odd [1] pixels; `green` is the sum the green channel takes
// away.
struct YuvTerms {
    __m256i w[2];
    __m256i red;
    __m256i green;
    __m256i blue;
};

[[gnu::always_inline]] inline YuvTerms yuvTerms(const PairPixels& p) {
    const __m256i lumaOffset = _mm256_set1_epi16(16);
    const __m256i chromaOffset = _mm256_set1_epi16(128);
    const __m256i luma[2] = {_mm256_and_si256(p.luma, _mm256_set1_epi16(0x00FF)),
                             _mm256_srli_epi16(p.luma, 8)};
    YuvTerms t;
    for (int h = 0; h < 2; ++h)
        t.w[h] = _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(luma[h], lumaOffset), 7),
                                    _mm256_set1_epi16(yuvLumaFactor));
    const __m256i u = _mm256_slli_epi16(_mm256_sub_epi16(p.u, chromaOffset), 7);
    const __m256i v = _mm256_slli_epi16(_mm256_sub_epi16(p.v, chromaOffset), 7);
    t.red = _mm256_mulhi_epi16(v, _mm256_set1_epi16(yuvRedFromV));
    t.green = _mm256_add_epi16(_mm256_mulhi_epi16(v, _mm256_set1_epi16(yuvGreenFromV)),
                               _mm256_mulhi_epi16(u, _mm256_set1_epi16(yuvGreenFromU)));
    t.blue = _mm256_mulhi_epi16(u, _mm256_set1_epi16(yuvBlueFromU));
    return t;
}

// The channels of those pixels in pair order, [0] the even pixels and [1] the odd ones, in one of
// two forms. From yuvToRgb, for the 565 and 323 stores: 16-bit values clamped to 0 to 4095 and not
// yet shifted down; the channel is the value >> 4, and each store takes the bits it keeps straight
// from the unshifted value, which saves the shift where a store would shift back up. From
// yuvToUnclampedRgb, for the XRGB store: the channels themselves, not yet clamped.
struct Rgb32 {
    __m256i r[2];
    __m256i g[2];
    __m256i b[2];
};

// The clamp of (w + term + 8) >> 4 to 0 to 255 done by saturation: with 14340 added to both w
// and the term (neither then leaves the 16-bit range), the saturating sum stops at 32767 exactly
// when w + term + 8 reaches 4095, and the unsigned saturating subtraction of 28672 stops at 0
// exactly when it is negative; what is left is w + term + 8 clamped to 0 to 4095, whose >> 4 is
// the clamped channel. The >> 4 is left to the stores. One offset for both sides keeps the
// constants few enough to stay in registers.
[[gnu::always_inline]] inline Rgb32 yuvToRgb(const PairPixels& p) {
    const __m256i offset = _mm256_set1_epi16(14340);
    const __m256i bias = _mm256_set1_epi16(28672);
    const YuvTerms t = yuvTerms(p);
    const __m256i w[2] = {_mm256_add_epi16(t.w[0], offset), _mm256_add_epi16(t.w[1], offset)};
    const __m256i red = _mm256_add_epi16(t.red, offset);
    const __m256i green = _mm256_sub_epi16(offset, t.green);
    const __m256i blue = _mm256_add_epi16(t.blue, offset);

    // Both pixels of a pair take the pair's chroma term as it stands.
    auto channel = [&](__m256i term, __m256i(&out)[2]) {
        for (int h = 0; h < 2; ++h)
            out[h] = _mm256_subs_epu16(_mm256_adds_epi16(w[h], term), bias);
    };
    Rgb32 c;
    channel(red, c.r);
    channel(green, c.g);
    channel(blue, c.b);
    return c;
}

// The same channels as (w + term + 8) >> 4 not yet clamped: every sum stays inside 16 bits, and
// the unsigned saturation of the byte packing that follows is the clamp to 0 to 255. The rounded
// multiply by 2048, (x * 2048 + 16384) >> 15, is that (x + 8) >> 4 in one step.
[[gnu::always_inline]] inline Rgb32 yuvToUnclampedRgb(const PairPixels& p) {
    const YuvTerms t = yuvTerms(p);
    const __m256i sixteenth = _mm256_set1_epi16(2048);
    Rgb32 c;
    for (int h = 0; h < 2; ++h) {
        c.r[h] = _mm256_mulhrs_epi16(_mm256_add_epi16(t.w[h], t.red), sixteenth);
        c.g[h] = _mm256_mulhrs_epi16(_mm256_sub_epi16(t.w[h], t.green), sixteenth);
        c.b[h] = _mm256_mulhrs_epi16(_mm256_add_epi16(t.w[h], t.blue), sixteenth);
    }
    return c;
}

template <PairOrder order>
[[gnu::always_inline]] inline PairPixels yuv420Pairs(const std::uint8_t* luma,
                                                     const std::uint8_t* u, const std::uint8_t* v) {
    const bool halves = order == PairOrder::halves;
    // Halves: the 64-bit quarters of the luma in the order 0, 2, 1, 3. Spread: its 32-bit units
    // (two pairs each) in the order 0, 2, 4, 6, 1, 3, 5, 7.
    const __m256i pairs =
        halves
            ? _mm256_permute4x64_epi64(load32(luma), _MM_SHUFFLE(3, 1, 2, 0))
            : _mm256_permutevar8x32_epi32(load32(luma), _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    // The sixteen chroma samples widened into the same order.
    const __m256i widen =
        halves ? _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 4, -1,
                                  5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1)
               : _mm256_setr_epi8(0, -1, 1, -1, 4, -1, 5, -1, 8, -1, 9, -1, 12, -1, 13, -1, 2, -1,
                                  3, -1, 6, -1, 7, -1, 10, -1, 11, -1, 14, -1, 15, -1);
    const __m256i chromaU = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(u)), widen);
    const __m256i chromaV = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(v)), widen);
    return {pairs, chromaU, chromaV};
}

// From the unshifted values s (channel c = s >> 4): the top five bits of c are bits 7-11 of s,
// the top six of green bits 6-11. Shifting down and back up drops the lower bits without a mask.
[[gnu::always_inline]] inline __m256i pack565(__m256i r, __m256i g, __m256i b) {
    const __m256i red = _mm256_slli_epi16(_mm256_srli_epi16(r, 7), 11);
    const __m256i green = _mm256_slli_epi16(_mm256_srli_epi16(g, 6), 5);
    return _mm256_or_si256(_mm256_or_si256(red, green), _mm256_srli_epi16(b, 7));
}

// The even pixel's value of each channel in the low byte of a lane and the odd pixel's in the
// high byte, as far as the 323 stores need: bits 4-7 of the unshifted values (bits 0-3 of the
// channels) land at bits 4-7 and 12-15, clear of each other.
[[gnu::always_inline]] inline __m256i pairBytes(const __m256i (&s)[2]) {
    return _mm256_or_si256(s[0], _mm256_slli_epi16(s[1], 8));
}

[[gnu::always_inline]] inline void store565(std::uint16_t* out, const Rgb32& c) {
    const __m256i even = pack565(c.r[0], c.g[0], c.b[0]);
    const __m256i odd = pack565(c.r[1], c.g[1], c.b[1]);
    store32(out, _mm256_unpacklo_epi16(even, odd));
    store32(out + 16, _mm256_unpackhi_epi16(even, odd));
}

// Both pixels of each pair at once: the low three bits of a channel are bits 4-6 of its unshifted
// value, the low two bits 4-5, so each masked channel needs one shift to its place in the 323
// byte.
[[gnu::always_inline]] inline void store323(std::uint8_t* out, const Rgb32& c) {
    const __m256i red =
        _mm256_slli_epi16(_mm256_and_si256(pairBytes(c.r), _mm256_set1_epi16(0x7070)), 1);
    const __m256i green =
        _mm256_srli_epi16(_mm256_and_si256(pairBytes(c.g), _mm256_set1_epi16(0x3030)), 1);
    const __m256i blue =
        _mm256_srli_epi16(_mm256_and_si256(pairBytes(c.b), _mm256_set1_epi16(0x7070)), 4);
    const __m256i bytes = _mm256_or_si256(_mm256_or_si256(red, green), blue);
    store32(out, _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
}

// From unclamped channels in spread pair order. Packing clamps each channel to a byte, even
// pixels' bytes then odd pixels' in each 128 bits; interleaving B with G gives the low halves of
// the even and of the odd pixels, and interleaving those the low halves in pixel order. R is put
// in pixel order by one byte shuffle and widened with a zero top byte.
struct XrgbBytes {
    __m256i blue;
    __m256i green;
    __m256i red; // in pixel order within each 128 bits
};

[[gnu::always_inline]] inline XrgbBytes xrgbBytes(const Rgb32& c) {
    return {_mm256_packus_epi16(c.b[0], c.b[1]), _mm256_packus_epi16(c.g[0], c.g[1]),
            _mm256_shuffle_epi8(_mm256_packus_epi16(c.r[0], c.r[1]),
                                _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7,
                                                 15, 0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14,
                                                 7, 15))};
}

[[gnu::always_inline]] inline void storeXrgb(std::uint32_t* out, const XrgbBytes& c) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i evenLow = _mm256_unpacklo_epi8(c.blue, c.green);
    const __m256i oddLow = _mm256_unpackhi_epi8(c.blue, c.green);
    const __m256i low[2] = {_mm256_unpacklo_epi16(evenLow, oddLow),
                            _mm256_unpackhi_epi16(evenLow, oddLow)};
    const __m256i high[2] = {_mm256_unpacklo_epi8(c.red, zero), _mm256_unpackhi_epi8(c.red, zero)};
    for (int k = 0; k < 2; ++k) {
        store32(out + 16 * k, _mm256_unpacklo_epi16(low[k], high[k]));
        store32(out + 16 * k + 8, _mm256_unpackhi_epi16(low[k], high[k]));
    }
}

// The operands of the two-stage products of 32 "YUY2" pixels in halves pair order: 128 times each
// sample less its offset, whose product with a factor has (sample - offset) * factor >> 9 as its
// high half, as in yuvTerms. One byte shuffle a load gathers the luma bytes of each 128 bits into
// their low 64 bits and the chroma bytes into the high 64; the 64-bit interleaves then give lanes
// Y0 | Y1 << 8 and U | V << 8. Each luma sample is moved or masked into the high byte, 256 times
// its value, and halved by the unsigned average with zero, exact since the low bit is 0, before
// its offset is taken away. The chroma bytes with their top bit flipped are the signed bytes
// sample - 128; moved or masked into the high byte and halved by the arithmetic shift they are
// the operands at once, one operation fewer than the luma's way.
struct ScaledSamples {
    __m256i luma[2]; // the even and the odd pixels
    __m256i u;
    __m256i v;
};

[[gnu::always_inline]] inline ScaledSamples yuyvScaledSamples(const std::uint8_t* source) {
    const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, 0,
                                           2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
    const __m256i first = _mm256_shuffle_epi8(load32(source), split);
    const __m256i second = _mm256_shuffle_epi8(load32(source + 32), split);
    const __m256i luma = _mm256_unpacklo_epi64(first, second);
    const __m256i chroma = _mm256_unpackhi_epi64(first, second);
    const __m256i highBytes = _mm256_set1_epi16(-256);
    auto scaledLuma = [](__m256i timesHalf) {
        return _mm256_sub_epi16(_mm256_avg_epu16(timesHalf, _mm256_setzero_si256()),
                                _mm256_set1_epi16(16 << 7));
    };
    const __m256i centred = _mm256_xor_si256(chroma, _mm256_set1_epi8(-128));
    return {{scaledLuma(_mm256_slli_epi16(luma, 8)), scaledLuma(_mm256_and_si256(luma, highBytes))},
            _mm256_srai_epi16(_mm256_slli_epi16(centred, 8), 1),
            _mm256_srai_epi16(_mm256_and_si256(centred, highBytes), 1)};
}

[[gnu::always_inline]] inline YuvTerms scaledYuvTerms(const ScaledSamples& s) {
    YuvTerms t;
    for (int h = 0; h < 2; ++h)
        t.w[h] = _mm256_mulhi_epi16(s.luma[h], _mm256_set1_epi16(yuvLumaFactor));
    t.red = _mm256_mulhi_epi16(s.v, _mm256_set1_epi16(yuvRedFromV));
    t.green = _mm256_add_epi16(_mm256_mulhi_epi16(s.v, _mm256_set1_epi16(yuvGreenFromV)),
                               _mm256_mulhi_epi16(s.u, _mm256_set1_epi16(yuvGreenFromU)));
    t.blue = _mm256_mulhi_epi16(s.u, _mm256_set1_epi16(yuvBlueFromU));
    return t;
}

// The channels of 32 pixels as bytes, clamped by the saturation of the byte packing: in each 128
// bits the even pixels of its eight pairs, then the odd ones. Storing bytes halves the work of
// the 565 and 323 packing against 16-bit lanes.
struct ChannelBytes {
    __m256i r;
    __m256i g;
    __m256i b;
};

[[gnu::always_inline]] inline ChannelBytes channelBytes(const YuvTerms& t) {
    // (x + 8) >> 4 as the rounded multiply by 2048, as in yuvToUnclampedRgb.
    const __m256i sixteenth = _mm256_set1_epi16(2048);
    auto bytes = [&](__m256i even, __m256i odd) {
        return _mm256_packus_epi16(_mm256_mulhrs_epi16(even, sixteenth),
                                   _mm256_mulhrs_epi16(odd, sixteenth));
    };
    return {bytes(_mm256_add_epi16(t.w[0], t.red), _mm256_add_epi16(t.w[1], t.red)),
            bytes(_mm256_sub_epi16(t.w[0], t.green), _mm256_sub_epi16(t.w[1], t.green)),
            bytes(_mm256_add_epi16(t.w[0], t.blue), _mm256_add_epi16(t.w[1], t.blue))};
}

// Byte-wise shifts done as 16-bit shifts, the bits moved in from the neighbouring byte masked
// off; a mask and its complement share one constant. The interleave of the low and high bytes
// gives the even pixels' values and the odd ones'; interleaving those by 16 bits gives pixels
// 0-15 (pairs 0-3 | 4-7) and 16-31.
[[gnu::always_inline]] inline void store565(std::uint16_t* out, const ChannelBytes& c,
                                            __m256i greenUp3) {
    const __m256i low3 = _mm256_set1_epi8(0x07);
    const __m256i low5 = _mm256_set1_epi8(0x1F);
    const __m256i high = _mm256_or_si256(_mm256_andnot_si256(low3, c.r),
                                         _mm256_and_si256(_mm256_srli_epi16(c.g, 5), low3));
    const __m256i low = _mm256_or_si256(_mm256_andnot_si256(low5, greenUp3),
                                        _mm256_and_si256(_mm256_srli_epi16(c.b, 3), low5));
    const __m256i even = _mm256_unpacklo_epi8(low, high);
    const __m256i odd = _mm256_unpackhi_epi8(low, high);
    store32(out, _mm256_unpacklo_epi16(even, odd));
    store32(out + 16, _mm256_unpackhi_epi16(even, odd));
}

// The XRGB words of 32 pixels from their channel bytes. R is put in pixel order by one byte
// shuffle and widened with a zero top byte; interleaving B with G gives the even and the odd
// pixels' low halves, and interleaving those by 16 bits the low halves in pixel order. Each
// vector then holds four pixels of the first and four of the second half of the step: they go
// out as 128-bit stores, which keeps the shuffle unit, the step's bound, free of the joins that
// whole-vector stores would need.
[[gnu::always_inline]] inline void storeXrgb(std::uint32_t* out, const ChannelBytes& c) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i red = _mm256_shuffle_epi8(
        c.r, _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2,
                              10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15));
    const __m256i evenLow = _mm256_unpacklo_epi8(c.b, c.g);
    const __m256i oddLow = _mm256_unpackhi_epi8(c.b, c.g);
    // [0]: pixels 0-7 | 8-15; [1]: pixels 16-23 | 24-31.
    const __m256i low[2] = {_mm256_unpacklo_epi16(evenLow, oddLow),
                            _mm256_unpackhi_epi16(evenLow, oddLow)};
    const __m256i high[2] = {_mm256_unpacklo_epi8(red, zero), _mm256_unpackhi_epi8(red, zero)};
    auto store4 = [](std::uint32_t* at, __m256i words) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm256_castsi256_si128(words));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 8), _mm256_extracti128_si256(words, 1));
    };
    for (int k = 0; k < 2; ++k) {
        store4(out + 16 * k, _mm256_unpacklo_epi16(low[k], high[k]));
        store4(out + 16 * k + 4, _mm256_unpackhi_epi16(low[k], high[k]));
    }
}

// The 323 bytes, put in pixel order by one in-lane byte shuffle (pairs 0-3 and 8-11 | 4-7 and
// 12-15) and one 64-bit permutation.
[[gnu::always_inline]] inline void store323(std::uint8_t* out, const ChannelBytes& c,
                                            __m256i greenUp3) {
    const __m256i red = _mm256_andnot_si256(_mm256_set1_epi8(0x1F), _mm256_slli_epi16(c.r, 5));
    const __m256i value =
        _mm256_or_si256(_mm256_or_si256(red, _mm256_and_si256(greenUp3, _mm256_set1_epi8(0x18))),
                        _mm256_and_si256(c.b, _mm256_set1_epi8(0x07)));
    const __m256i interleave =
        _mm256_setr_epi8(0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15, 0, 8, 1, 9, 2, 10, 3,
                         11, 4, 12, 5, 13, 6, 14, 7, 15);
    store32(out, _mm256_permute4x64_epi64(_mm256_shuffle_epi8(value, interleave),
                                          _MM_SHUFFLE(3, 1, 2, 0)));
}

template <class Step>
std::int32_t yuyvByteSteps(const std::uint8_t* p, std::int32_t count, Step step) {
    return overlappedSteps<32>(
        count,
        [p](std::int32_t i) { return channelBytes(scaledYuvTerms(yuyvScaledSamples(p + 2 * i))); },
        step);
}

// The AVX2 steps run on pixels that start a chroma pair; an odd head pixel and the rest of the
// row go to the SSE2 form, which converts them exactly as it would in a row of its own.
template <PairOrder order, class Step>
std::int32_t yuv420Steps(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                         std::int32_t count, Step step) {
    std::int32_t i = 0;
    for (; count - i >= 32; i += 32)
        step(yuv420Pairs<order>(luma + i, u + i / 2, v + i / 2), i);
    return i;
}

} // namespace

void yuv420RowTo565(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint16_t* out, std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuv420RowTo565(luma, u, v, out, head, startColumn);
    luma += head, u += head, v += head, out += head, count -= head;
    const std::int32_t done = yuv420Steps<PairOrder::halves>(
        luma, u, v, count,
        [out](const PairPixels& p, std::int32_t i) { store565(out + i, yuvToRgb(p)); });
    sse2::yuv420RowTo565(luma + done, u + done / 2, v + done / 2, out + done, count - done, 0);
}

void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuv420RowToXrgb(luma, u, v, out, head, startColumn);
    luma += head, u += head, v += head, out += head, count -= head;
    const std::int32_t done = yuv420Steps<PairOrder::spread>(
        luma, u, v, count, [out](const PairPixels& p, std::int32_t i) {
            storeXrgb(out + i, xrgbBytes(yuvToUnclampedRgb(p)));
        });
    sse2::yuv420RowToXrgb(luma + done, u + done / 2, v + done / 2, out + done, count - done, 0);
}

void yuv420RowTo565And323(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                          std::uint16_t* out565, std::uint8_t* out323, std::int32_t count,
                          std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuv420RowTo565And323(luma, u, v, out565, out323, head, startColumn);
    luma += head, u += head, v += head, out565 += head, out323 += head, count -= head;
    const std::int32_t done = yuv420Steps<PairOrder::halves>(
        luma, u, v, count, [out565, out323](const PairPixels& p, std::int32_t i) {
            const Rgb32 c = yuvToRgb(p);
            store565(out565 + i, c);
            store323(out323 + i, c);
        });
    sse2::yuv420RowTo565And323(luma + done, u + done / 2, v + done / 2, out565 + done,
                               out323 + done, count - done, 0);
}

void yuyvRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count,
                  std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowTo565(source, out, head, startColumn);
    source += 2 * head, out += head, count -= head;
    const std::int32_t done =
        yuyvByteSteps(source, count, [out](const ChannelBytes& c, std::int32_t i) {
            store565(out + i, c, _mm256_slli_epi16(c.g, 3));
        });
    sse2::yuyvRowTo565(source + 2 * done, out + done, count - done, 0);
}

void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowTo565And323(source, out565, out323, head, startColumn);
    source += 2 * head, out565 += head, out323 += head, count -= head;
    const std::int32_t done =
        yuyvByteSteps(source, count, [out565, out323](const ChannelBytes& c, std::int32_t i) {
            const __m256i greenUp3 = _mm256_slli_epi16(c.g, 3);
            store565(out565 + i, c, greenUp3);
            store323(out323 + i, c, greenUp3);
        });
    sse2::yuyvRowTo565And323(source + 2 * done, out565 + done, out323 + done, count - done, 0);
}

void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowToXrgb(source, out, head, startColumn);
    source += 2 * head, out += head, count -= head;
    const std::int32_t done = yuyvByteSteps(
        source, count, [out](const ChannelBytes& c, std::int32_t i) { storeXrgb(out + i, c); });
    sse2::yuyvRowToXrgb(source + 2 * done, out + done, count - done, 0);
}

} // namespace vx::sys::pixel::avx2
