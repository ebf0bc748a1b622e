#pragma once
// Levels 2 and 3 of the block pyramid on 128-bit vectors, for the SSE2 and AVX2 kernel units.
// Everything here has internal linkage: each unit compiles its own copy for its instruction set.

#include <cstdint>
#include <emmintrin.h>

namespace vx::nazo::vx3::encoder {
namespace {

// In: the 16 cell sums as two vectors: upper = cells of even cell rows, lower = odd cell rows,
// each ordered [left cells of quadrants 0-3, right cells of quadrants 0-3]. Out: positions 0-15.
inline void pyramidLevels23(__m128i upper, __m128i lower, std::int16_t* out) {
    const __m128i columnSum = _mm_add_epi16(upper, lower);  // [a + c, b + d] per quadrant
    const __m128i columnDiff = _mm_sub_epi16(upper, lower); // [a - c, b - d]
    const __m128i left = _mm_unpacklo_epi64(columnSum, columnDiff);
    const __m128i right = _mm_unpackhi_epi64(columnSum, columnDiff);
    const __m128i sums = _mm_add_epi16(left, right);  // [quadrant sums, positions 8-11]
    const __m128i diffs = _mm_sub_epi16(left, right); // [positions 4-7, positions 12-15]
    // Level 3, a four-point sum/difference of the quadrant sums s0..s3.
    const __m128i negateOdd = _mm_set_epi16(0, 0, 0, 0, -1, 0, -1, 0);
    const __m128i negateHigh = _mm_set_epi16(0, 0, 0, 0, -1, -1, 0, 0);
    const __m128i evens = _mm_shufflelo_epi16(sums, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i odds = _mm_shufflelo_epi16(sums, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i pairs =
        _mm_add_epi16(evens, _mm_sub_epi16(_mm_xor_si128(odds, negateOdd), negateOdd));
    const __m128i first = _mm_shufflelo_epi16(pairs, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128i second = _mm_shufflelo_epi16(pairs, _MM_SHUFFLE(3, 2, 3, 2));
    const __m128i level3 =
        _mm_add_epi16(first, _mm_sub_epi16(_mm_xor_si128(second, negateHigh), negateHigh));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(level3, diffs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi64(sums, diffs));
}

// Picks 32-bit units (column pairs) 0 and 2 of x, then of y.
inline __m128i evenUnits(__m128i x, __m128i y) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Picks 32-bit units 1 and 3 of x, then of y.
inline __m128i oddUnits(__m128i x, __m128i y) {
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
}

} // namespace
} // namespace vx::nazo::vx3::encoder
