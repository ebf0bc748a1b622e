#include "core/pixel/format/ColourKernelsAvx2.h"
#include "core/pixel/format/ColourKernelsAvx512.h"
#include "core/pixel/format/Rgb24KernelsAvx2.h"

// GCC 12 takes the vectors its own AVX-512 header leaves undefined on purpose
// (_mm512_undefined_epi32) for uninitialised reads once they are inlined here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

// The 3-byte RGB kernels of the AVX-512 forms. Sixty-four pixels a step, each widened into a
// 32-bit lane (0x00RRGGBB), from which the 565 and 323 values are gathered by shifts and bitwise
// selections: no multiply, and the widening takes two shuffles for 16 pixels.
namespace vx::sys::pixel::avx512 {

namespace {

__m512i select(__m512i mask, __m512i ifSet, __m512i ifClear) {
    return _mm512_ternarylogic_epi32(mask, ifSet, ifClear, 0xCA);
}

// Four vectors of 16 pixels; vector q holds in its 128 bits k the four pixels of group
// 8 * (q / 2) + 2k + q % 2 (group g: pixels 4g-4g+3, bytes 12g-12g+11), so that packing q[0]
// with q[1] and q[2] with q[3] gives pixels 0-31 and 32-63 in order. Each group's three 32-bit
// units are picked from two of the step's three 64-byte loads; none reads past the 192 bytes of
// the step.
struct Pixels64 {
    __m512i q[4];
};

[[gnu::always_inline]] inline Pixels64 loadStep(const std::uint8_t* p) {
    const __m512i a = _mm512_loadu_si512(p);
    const __m512i b = _mm512_loadu_si512(p + 64);
    const __m512i c = _mm512_loadu_si512(p + 128);
    // Units 0-15 from the first operand, 16-31 from the second; the fourth unit of a group is
    // not used, so the last group repeats its third.
    const __m512i evenFirst =
        _mm512_setr_epi32(0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15, 18, 19, 20, 21);
    const __m512i oddFirst =
        _mm512_setr_epi32(3, 4, 5, 6, 9, 10, 11, 12, 15, 16, 17, 18, 21, 22, 23, 24);
    const __m512i evenSecond =
        _mm512_setr_epi32(8, 9, 10, 11, 14, 15, 16, 17, 20, 21, 22, 23, 26, 27, 28, 29);
    const __m512i oddSecond =
        _mm512_setr_epi32(11, 12, 13, 14, 17, 18, 19, 20, 23, 24, 25, 26, 29, 30, 31, 31);
    const __m512i widen =
        _mm512_broadcast_i32x4(_mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1));
    auto pixels = [&](__m512i first, __m512i index, __m512i second) {
        return _mm512_shuffle_epi8(_mm512_permutex2var_epi32(first, index, second), widen);
    };
    return {{pixels(a, evenFirst, b), pixels(a, oddFirst, b), pixels(b, evenSecond, c),
             pixels(b, oddSecond, c)}};
}

// Shifts of the pixels that both outputs take.
struct Shifted {
    __m512i down3;
    __m512i down5;
    __m512i down8;
};

Shifted shifted(__m512i p) {
    return {_mm512_srli_epi32(p, 3), _mm512_srli_epi32(p, 5), _mm512_srli_epi32(p, 8)};
}

// R's top five bits at 11-15 (from p >> 8), G's top six at 5-10 (p >> 5), B's top five at 0-4
// (p >> 3); bits 16-31 are those of p >> 8, zero.
__m512i pixels565(const Shifted& s) {
    const __m512i redGreen =
        select(_mm512_set1_epi32(static_cast<int>(0xFFFFF800)), s.down8, s.down5);
    return select(_mm512_set1_epi32(static_cast<int>(0xFFFFFFE0)), redGreen, s.down3);
}

// R's low three bits at 5-7 (from p >> 11), G's low two at 3-4 (p >> 5), B's low three at 0-2;
// the rest cleared for the saturating packs.
__m512i pixels323(__m512i p, const Shifted& s) {
    const __m512i greenBlue = select(_mm512_set1_epi32(0x18), s.down5, p);
    const __m512i value = select(_mm512_set1_epi32(0xE0), _mm512_srli_epi32(p, 11), greenBlue);
    return _mm512_and_si512(value, _mm512_set1_epi32(0xFF));
}

template <bool with323>
std::int32_t steps(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                   std::int32_t count) {
    std::int32_t i = 0;
    for (; count - i >= 64; i += 64) {
        const Pixels64 p = loadStep(source + 3 * i);
        Shifted s[4];
        for (int q = 0; q < 4; ++q)
            s[q] = shifted(p.q[q]);
        _mm512_storeu_si512(out565 + i, _mm512_packus_epi32(pixels565(s[0]), pixels565(s[1])));
        _mm512_storeu_si512(out565 + i + 32, _mm512_packus_epi32(pixels565(s[2]), pixels565(s[3])));
        if constexpr (with323) {
            // Pixels 0-31 and 32-63 in 16-bit lanes; their in-lane byte pack holds pixels
            // 8k-8k+7 and 32+8k-39+8k in 128 bits k.
            const __m512i low =
                _mm512_packus_epi32(pixels323(p.q[0], s[0]), pixels323(p.q[1], s[1]));
            const __m512i high =
                _mm512_packus_epi32(pixels323(p.q[2], s[2]), pixels323(p.q[3], s[3]));
            _mm512_storeu_si512(out323 + i,
                                _mm512_permutexvar_epi64(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7),
                                                         _mm512_packus_epi16(low, high)));
        }
    }
    return i;
}

} // namespace

void rgb24RowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count) {
    const std::int32_t done = steps<false>(source, out, nullptr, count);
    avx2::rgbRowTo565(source + 3 * done, 0, out + done, count - done);
}

void rgb24RowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                         std::int32_t count) {
    const std::int32_t done = steps<true>(source, out565, out323, count);
    avx2::rgb24RowTo565And323(source + 3 * done, out565 + done, out323 + done, count - done);
}

} // namespace vx::sys::pixel::avx512
