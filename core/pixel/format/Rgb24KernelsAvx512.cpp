#include "core/pixel/format/ColourKernelsAvx2.h"
#include "core/pixel/format/ColourKernelsAvx512.h"
#include "core/pixel/format/OverlappedSteps.h"
#include "core/pixel/format/Rgb24KernelsAvx2.h"

// GCC 12 takes the vectors its own AVX-512 header leaves undefined on purpose
// (_mm512_undefined_epi32) for uninitialised reads once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

// The 3-byte RGB kernels of the AVX-512 forms: the split of the AVX2 form (Rgb24KernelsAvx2.cpp)
// into one vector of bytes per channel on 64 pixels a step, each 128 bits of the vectors holding
// 16 pixels, and the stores' bitwise joins as ternary-logic operations.
namespace vx::sys::pixel::avx512 {

namespace {

// Bits of `ifSet` where `mask` is 1, of `ifClear` where it is 0. The ternary-logic operation
// overwrites its first operand: the mask, a constant kept in a register, goes last.
__m512i select(__m512i mask, __m512i ifSet, __m512i ifClear) {
    return _mm512_ternarylogic_epi32(ifSet, ifClear, mask, 0xE4);
}

__m512i bytes(std::uint8_t value) {
    return _mm512_set1_epi8(static_cast<char>(value));
}

// Sixty-four pixels, pixel i in byte i of each channel.
struct ChannelBytes {
    __m512i b;
    __m512i g;
    __m512i r;
};

// The 192 bytes of the step as four blocks of 48, block k in the 128 bits k of three parts (part
// m holding bytes 48k + 16m to 48k + 16m + 15); within each 128 bits the AVX2 form's split then
// applies as it is: one byte shuffle gathers each part's bytes by channel, two blends a channel
// join the three runs and a rotation puts them in pixel order. A part takes its 16-byte pieces
// from two of the step's three 64-byte loads by one two-source permutation and its fourth piece
// by one 16-byte load, so nothing is read past the step.
[[gnu::always_inline]] inline ChannelBytes splitStep(const std::uint8_t* p) {
    const __m512i a = _mm512_loadu_si512(p);
    const __m512i b = _mm512_loadu_si512(p + 64);
    const __m512i c = _mm512_loadu_si512(p + 128);
    auto piece = [p](int offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + offset));
    };
    // 64-bit units 0-7 of the first operand and 8-15 of the second; the unit pair a piece load
    // fills is not used.
    const __m512i part0 = _mm512_inserti32x4(
        _mm512_permutex2var_epi64(a, _mm512_setr_epi64(0, 1, 6, 7, 12, 13, 0, 0), b), piece(144),
        3);
    const __m512i part1 = _mm512_inserti32x4(
        _mm512_permutex2var_epi64(a, _mm512_setr_epi64(2, 3, 8, 9, 14, 15, 0, 0), b), piece(160),
        3);
    const __m512i part2 = _mm512_inserti32x4(
        _mm512_permutex2var_epi64(b, _mm512_setr_epi64(0, 0, 2, 3, 8, 9, 14, 15), c), piece(32), 0);
    const __m512i gather =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 3, 6, 9, 12, 15, 2, 5, 8, 11, 14, 1, 4, 7, 10, 13));
    const __m512i s0 = _mm512_shuffle_epi8(part0, gather);
    const __m512i s1 = _mm512_shuffle_epi8(part1, gather);
    const __m512i s2 = _mm512_shuffle_epi8(part2, gather);
    // Bytes 6-10 and bytes 11-15 of every 128 bits.
    const __mmask64 middle = 0x07C007C007C007C0ull;
    const __mmask64 last = 0xF800F800F800F800ull;
    auto join = [&](__m512i first, __m512i second, __m512i third) {
        return _mm512_mask_blend_epi8(last, _mm512_mask_blend_epi8(middle, first, second), third);
    };
    // B: pixels 0-5, 6-10, 11-15 of the block in order. G: 5-10, 11-15, 0-4. R: 10-15, 0-4, 5-9.
    const __m512i g = join(s1, s2, s0);
    const __m512i r = join(s2, s0, s1);
    return {join(s0, s1, s2), _mm512_alignr_epi8(g, g, 11), _mm512_alignr_epi8(r, r, 6)};
}

// Byte-wise shifts done as 16-bit shifts; the bits moved in from the neighbouring byte fall where
// the selection takes the other operand. The byte interleaves give pixels 16k-16k+7 and
// 16k+8-16k+15 in 128 bits k; one two-source permutation a store joins them in order.
void store565(std::uint16_t* out, const ChannelBytes& c, __m512i greenUp3) {
    const __m512i high = select(bytes(0xF8), c.r, _mm512_srli_epi16(c.g, 5));
    const __m512i low = select(bytes(0xE0), greenUp3, _mm512_srli_epi16(c.b, 3));
    const __m512i first = _mm512_unpacklo_epi8(low, high);
    const __m512i second = _mm512_unpackhi_epi8(low, high);
    _mm512_storeu_si512(
        out, _mm512_permutex2var_epi64(first, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), second));
    _mm512_storeu_si512(
        out + 32,
        _mm512_permutex2var_epi64(first, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), second));
}

// R's low three bits at 5-7, G's low two at 3-4 (from G << 3), B's low three at 0-2.
void store323(std::uint8_t* out, const ChannelBytes& c, __m512i greenUp3) {
    _mm512_storeu_si512(
        out, select(bytes(0xE0), _mm512_slli_epi16(c.r, 5), select(bytes(0x18), greenUp3, c.b)));
}

template <class Store>
std::int32_t steps(const std::uint8_t* source, std::int32_t count, Store store) {
    return overlappedSteps<64>(
        count, [source](std::int32_t i) { return splitStep(source + 3 * i); }, store);
}

} // namespace

void rgb24RowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count) {
    const std::int32_t done = steps(source, count, [out](const ChannelBytes& c, std::int32_t i) {
        store565(out + i, c, _mm512_slli_epi16(c.g, 3));
    });
    avx2::rgbRowTo565(source + 3 * done, 0, out + done, count - done);
}

void rgb24RowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                         std::int32_t count) {
    const std::int32_t done =
        steps(source, count, [out565, out323](const ChannelBytes& c, std::int32_t i) {
            const __m512i greenUp3 = _mm512_slli_epi16(c.g, 3);
            store565(out565 + i, c, greenUp3);
            store323(out323 + i, c, greenUp3);
        });
    avx2::rgb24RowTo565And323(source + 3 * done, out565 + done, out323 + done, count - done);
}

} // namespace vx::sys::pixel::avx512
