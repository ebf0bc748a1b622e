#include "core/pixel/format/ColourKernelsAvx2.h"

#include "core/pixel/format/ColourArithmetic.h"
#include "core/pixel/format/ColourKernelsSse2.h"
#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/format/ScalarRows.h"

#include <immintrin.h>

#include <cstring>

namespace vx::sys::pixel::avx2 {

namespace {

__m256i load32(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
__m128i load16(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
void store32(void* p, __m256i v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

// Thirty-two pixels of 4:2:0 or 4:2:2 in pair order: every 16-bit lane stands for one chroma
// pair, its even pixel in the low byte of `luma` and its odd pixel in the high byte. The low
// 128 bits hold pairs 0-3 and 8-11 (pixels 0-7, 16-23), the high 128 bits pairs 4-7 and 12-15
// (pixels 8-15, 24-31), so that an in-lane interleave of even and odd results gives pixels 0-15
// in one vector and 16-31 in the next, with no shuffle of the chroma terms.
struct PairPixels {
    __m256i luma;
    __m256i u;
    __m256i v;
};

// The channels of those pixels in pair order, [0] the even pixels and [1] the odd ones, as 16-bit
// values clamped to 0 to 4095 and not yet shifted down: the channel is the value >> 4, and each
// store takes the bits it keeps straight from the unshifted value, which saves the shift where a
// store would shift back up.
struct Rgb32 {
    __m256i r[2];
    __m256i g[2];
    __m256i b[2];
};

// The two-stage arithmetic exactly as the SSE2 form computes it, in 256-bit vectors. The clamp
// of (w + term) >> 4 to 0 to 255 is done by saturation: with 14336 added to both w and the term
// (neither then leaves the 16-bit range), the saturating sum stops at 32767 exactly when
// w + term reaches 4095, and the unsigned saturating subtraction of 28672 stops at 0 exactly
// when it is negative; what is left is w + term clamped to 0 to 4095, whose >> 4 is the clamped
// channel. (Checked for every luma and chroma value.) The >> 4 is left to the stores.
Rgb32 yuvToRgb(const PairPixels& p) {
    constexpr short half = 14336;
    const __m256i lumaOffset = _mm256_set1_epi16(16);
    const __m256i chromaOffset = _mm256_set1_epi16(128);
    const __m256i rounding = _mm256_set1_epi16(8 + half);
    const __m256i bias = _mm256_set1_epi16(2 * half);
    const __m256i luma[2] = {_mm256_and_si256(p.luma, _mm256_set1_epi16(0x00FF)),
                             _mm256_srli_epi16(p.luma, 8)};
    __m256i w[2];
    for (int h = 0; h < 2; ++h)
        w[h] = _mm256_add_epi16(
            _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(luma[h], lumaOffset), 7),
                               _mm256_set1_epi16(yuvLumaFactor)),
            _mm256_set1_epi16(half));
    const __m256i u = _mm256_slli_epi16(_mm256_sub_epi16(p.u, chromaOffset), 7);
    const __m256i v = _mm256_slli_epi16(_mm256_sub_epi16(p.v, chromaOffset), 7);
    const __m256i red =
        _mm256_add_epi16(_mm256_mulhi_epi16(v, _mm256_set1_epi16(yuvRedFromV)), rounding);
    const __m256i green = _mm256_sub_epi16(
        rounding, _mm256_add_epi16(_mm256_mulhi_epi16(v, _mm256_set1_epi16(yuvGreenFromV)),
                                   _mm256_mulhi_epi16(u, _mm256_set1_epi16(yuvGreenFromU))));
    const __m256i blue =
        _mm256_add_epi16(_mm256_mulhi_epi16(u, _mm256_set1_epi16(yuvBlueFromU)), rounding);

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

Rgb32 yuv420Step(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v) {
    // Pairs 0-3, 8-11 | 4-7, 12-15: the 64-bit quarters of the luma in the order 0, 2, 1, 3.
    const __m256i pairs = _mm256_permute4x64_epi64(load32(luma), _MM_SHUFFLE(3, 1, 2, 0));
    // The sixteen chroma samples widened into the same order.
    const __m256i widen =
        _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 4, -1, 5, -1, 6,
                         -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
    const __m256i chromaU = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(u)), widen);
    const __m256i chromaV = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(load16(v)), widen);
    return yuvToRgb({pairs, chromaU, chromaV});
}

// 64 bytes of groups Y0, U, Y1, V.
Rgb32 yuyvStep(const std::uint8_t* source) {
    // In each 128 bits of four groups: the four luma pairs, then the four U and the four V.
    const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 5, 9, 13, 3, 7, 11, 15, 0,
                                           2, 4, 6, 8, 10, 12, 14, 1, 5, 9, 13, 3, 7, 11, 15);
    const __m256i first = _mm256_shuffle_epi8(load32(source), split);       // groups 0-3 | 4-7
    const __m256i second = _mm256_shuffle_epi8(load32(source + 32), split); // groups 8-11 | 12-15
    const __m256i pairs = _mm256_unpacklo_epi64(first, second);
    // U0-3, V0-3, U8-11, V8-11 | U4-7, V4-7, U12-15, V12-15.
    const __m256i chroma = _mm256_unpackhi_epi64(first, second);
    const __m256i widenU =
        _mm256_setr_epi8(0, -1, 1, -1, 2, -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1, 0, -1, 1, -1, 2,
                         -1, 3, -1, 8, -1, 9, -1, 10, -1, 11, -1);
    const __m256i widenV =
        _mm256_setr_epi8(4, -1, 5, -1, 6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1, 4, -1, 5, -1,
                         6, -1, 7, -1, 12, -1, 13, -1, 14, -1, 15, -1);
    return yuvToRgb(
        {pairs, _mm256_shuffle_epi8(chroma, widenU), _mm256_shuffle_epi8(chroma, widenV)});
}

// From the unshifted values s (channel c = s >> 4): the top five bits of c are bits 7-11 of s,
// the top six of green bits 6-11.
__m256i pack565(__m256i r, __m256i g, __m256i b) {
    const __m256i red =
        _mm256_and_si256(_mm256_slli_epi16(r, 4), _mm256_set1_epi16(static_cast<short>(0xF800)));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi16(g, 1), _mm256_set1_epi16(0x07E0));
    return _mm256_or_si256(_mm256_or_si256(red, green), _mm256_srli_epi16(b, 7));
}

// The even pixel's value of each channel in the low byte of a lane and the odd pixel's in the
// high byte, as far as the 323 stores need: bits 4-7 of the unshifted values (bits 0-3 of the
// channels) land at bits 4-7 and 12-15, clear of each other.
__m256i pairBytes(const __m256i (&s)[2]) {
    return _mm256_or_si256(s[0], _mm256_slli_epi16(s[1], 8));
}

void store565(std::uint16_t* out, const Rgb32& c) {
    const __m256i even = pack565(c.r[0], c.g[0], c.b[0]);
    const __m256i odd = pack565(c.r[1], c.g[1], c.b[1]);
    store32(out, _mm256_unpacklo_epi16(even, odd));
    store32(out + 16, _mm256_unpackhi_epi16(even, odd));
}

// Both pixels of each pair at once: the low three bits of a channel are bits 4-6 of its unshifted
// value, the low two bits 4-5, so each masked channel needs one shift to its place in the 323
// byte.
void store323(std::uint8_t* out, const Rgb32& c) {
    const __m256i red =
        _mm256_slli_epi16(_mm256_and_si256(pairBytes(c.r), _mm256_set1_epi16(0x7070)), 1);
    const __m256i green =
        _mm256_srli_epi16(_mm256_and_si256(pairBytes(c.g), _mm256_set1_epi16(0x3030)), 1);
    const __m256i blue =
        _mm256_srli_epi16(_mm256_and_si256(pairBytes(c.b), _mm256_set1_epi16(0x7070)), 4);
    const __m256i bytes = _mm256_or_si256(_mm256_or_si256(red, green), blue);
    store32(out, _mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
}

void storeXrgb(std::uint32_t* out, const Rgb32& c) {
    // Green straight into the high byte: s << 4 holds c in its top byte, and the and keeps it.
    const __m256i highByte = _mm256_set1_epi16(static_cast<short>(0xFF00));
    const __m256i even = _mm256_or_si256(_mm256_srli_epi16(c.b[0], 4),
                                         _mm256_and_si256(_mm256_slli_epi16(c.g[0], 4), highByte));
    const __m256i odd = _mm256_or_si256(_mm256_srli_epi16(c.b[1], 4),
                                        _mm256_and_si256(_mm256_slli_epi16(c.g[1], 4), highByte));
    const __m256i red[2] = {_mm256_srli_epi16(c.r[0], 4), _mm256_srli_epi16(c.r[1], 4)};
    // Pixels 0, 2, 4, 6 | 8, 10, 12, 14 and so on: even and odd pixels as 32-bit values.
    const __m256i evenLow = _mm256_unpacklo_epi16(even, red[0]);
    const __m256i oddLow = _mm256_unpacklo_epi16(odd, red[1]);
    const __m256i evenHigh = _mm256_unpackhi_epi16(even, red[0]);
    const __m256i oddHigh = _mm256_unpackhi_epi16(odd, red[1]);
    auto storeSixteen = [](std::uint32_t* at, __m256i e, __m256i o) {
        const __m256i low = _mm256_unpacklo_epi32(e, o);  // pixels 0-3 | 8-11
        const __m256i high = _mm256_unpackhi_epi32(e, o); // pixels 4-7 | 12-15
        store32(at, _mm256_permute2x128_si256(low, high, 0x20));
        store32(at + 8, _mm256_permute2x128_si256(low, high, 0x31));
    };
    storeSixteen(out, evenLow, oddLow);
    storeSixteen(out + 16, evenHigh, oddHigh);
}

// The AVX2 steps run on pixels that start a chroma pair; an odd head pixel and the rest of the
// row go to the SSE2 form, which converts them exactly as it would in a row of its own.
template <class Step>
std::int32_t yuv420Steps(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                         std::int32_t count, Step step) {
    std::int32_t i = 0;
    for (; count - i >= 32; i += 32)
        step(yuv420Step(luma + i, u + i / 2, v + i / 2), i);
    return i;
}

template <class Step> std::int32_t yuyvSteps(const std::uint8_t* p, std::int32_t count, Step step) {
    std::int32_t i = 0;
    for (; count - i >= 32; i += 32)
        step(yuyvStep(p + 2 * i), i);
    return i;
}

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

void yuv420RowTo565(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint16_t* out, std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuv420RowTo565(luma, u, v, out, head, startColumn);
    luma += head, u += head, v += head, out += head, count -= head;
    const std::int32_t done = yuv420Steps(
        luma, u, v, count, [out](const Rgb32& c, std::int32_t i) { store565(out + i, c); });
    sse2::yuv420RowTo565(luma + done, u + done / 2, v + done / 2, out + done, count - done, 0);
}

void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuv420RowToXrgb(luma, u, v, out, head, startColumn);
    luma += head, u += head, v += head, out += head, count -= head;
    const std::int32_t done = yuv420Steps(
        luma, u, v, count, [out](const Rgb32& c, std::int32_t i) { storeXrgb(out + i, c); });
    sse2::yuv420RowToXrgb(luma + done, u + done / 2, v + done / 2, out + done, count - done, 0);
}

void yuv420RowTo565And323(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                          std::uint16_t* out565, std::uint8_t* out323, std::int32_t count,
                          std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuv420RowTo565And323(luma, u, v, out565, out323, head, startColumn);
    luma += head, u += head, v += head, out565 += head, out323 += head, count -= head;
    const std::int32_t done =
        yuv420Steps(luma, u, v, count, [out565, out323](const Rgb32& c, std::int32_t i) {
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
        yuyvSteps(source, count, [out](const Rgb32& c, std::int32_t i) { store565(out + i, c); });
    sse2::yuyvRowTo565(source + 2 * done, out + done, count - done, 0);
}

void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowTo565And323(source, out565, out323, head, startColumn);
    source += 2 * head, out565 += head, out323 += head, count -= head;
    const std::int32_t done =
        yuyvSteps(source, count, [out565, out323](const Rgb32& c, std::int32_t i) {
            store565(out565 + i, c);
            store323(out323 + i, c);
        });
    sse2::yuyvRowTo565And323(source + 2 * done, out565 + done, out323 + done, count - done, 0);
}

void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn) {
    const std::int32_t head = count > 0 ? (startColumn & 1) : 0;
    sse2::yuyvRowToXrgb(source, out, head, startColumn);
    source += 2 * head, out += head, count -= head;
    const std::int32_t done =
        yuyvSteps(source, count, [out](const Rgb32& c, std::int32_t i) { storeXrgb(out + i, c); });
    sse2::yuyvRowToXrgb(source + 2 * done, out + done, count - done, 0);
}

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
    // A channel x widens to (x * 257) >> 6: each byte doubled into a 16-bit lane and shifted.
    // B and R fill the two halves of one vector, G the low half of another.
    const __m256i blueRed = _mm256_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14,
                                             0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14);
    const __m256i green =
        _mm256_setr_epi8(1, 1, -1, -1, 5, 5, -1, -1, 9, 9, -1, -1, 13, 13, -1, -1, 1, 1, -1, -1, 5,
                         5, -1, -1, 9, 9, -1, -1, 13, 13, -1, -1);
    // R10 << 20 is R10 << 4 in the high 16 bits.
    const __m256i redUp = _mm256_set1_epi32(0x00100001);
    auto step = [&](std::int32_t at) {
        const __m256i pixels = load32(source + 4 * at);
        const __m256i br =
            _mm256_mullo_epi16(_mm256_srli_epi16(_mm256_shuffle_epi8(pixels, blueRed), 6), redUp);
        const __m256i g = _mm256_srli_epi16(_mm256_shuffle_epi8(pixels, green), 6);
        store32(out + 4 * at, _mm256_or_si256(br, _mm256_slli_epi32(g, 10)));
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
