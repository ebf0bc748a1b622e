// AVX2 block transform kernels. Built with the AVX2 group enabled; reached only when the processor
// has it. Two block rows share a register: [row 0 | row 2], [row 1 | row 3], [row 4 | row 6],
// [row 5 | row 7], so that the level-1 cells of cell rows 0 and 2 land in the low half and those
// of cell rows 1 and 3 in the high half.
#include "core/encoder/transform/BlockTransformKernels.h"

#include "core/encoder/transform/PyramidLevels.h"

#include <immintrin.h>

namespace vx::nazo::vx3::encoder {

namespace {

// Takes 32-bit units 0 and 2 of x, then of y, within each 128-bit half. The float casts only
// change the type, not the bits.
inline __m256i evenUnits256(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(2, 0, 2, 0)));
}

inline __m256i oddUnits256(__m256i x, __m256i y) {
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(x), _mm256_castsi256_ps(y), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Each 2 x 2 cell yields a sum and three differences. Samples 10, 4 over 6, 2 give sum 22, left
// minus right 10 (from out + 16), top minus bottom 6 (from out + 32) and diagonal 2 (from out +
// 48).
inline void pyramid(const __m256i (&pair)[4], std::int16_t* out) {
    const __m256i sumA = _mm256_add_epi16(pair[0], pair[1]); // cell rows [0 | 1]
    const __m256i diffA = _mm256_sub_epi16(pair[0], pair[1]);
    const __m256i sumB = _mm256_add_epi16(pair[2], pair[3]); // cell rows [2 | 3]
    const __m256i diffB = _mm256_sub_epi16(pair[2], pair[3]);
    // A 32-bit unit holds the two columns of one cell, so this separates even from odd cell
    // columns. After the horizontal add, each run of four values holds the same corner of the four
    // 2 x 2 cell groups, which is the order the next levels receive.
    const __m256i sumEven = evenUnits256(sumA, sumB), sumOdd = oddUnits256(sumA, sumB);
    const __m256i diffEven = evenUnits256(diffA, diffB), diffOdd = oddUnits256(diffA, diffB);
    const __m256i cells = _mm256_hadd_epi16(sumEven, sumOdd);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 16), _mm256_hsub_epi16(sumEven, sumOdd));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_hadd_epi16(diffEven, diffOdd));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 48), _mm256_hsub_epi16(diffEven, diffOdd));
    pyramidLevels23(_mm256_castsi256_si128(cells), _mm256_extracti128_si256(cells, 1), out);
}

// Gathers the eight pixels of a row as byte groups [blue x 8, green x 8, red x 8, fourth x 8].
inline __m256i channelBytes(const std::uint8_t* row, __m256i shuffle) {
    // The byte shuffle works within 128-bit halves, so each half gathers its own four pixels; the
    // permute then joins the two groups of four of each channel.
    const __m256i gathered =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)), shuffle);
    return _mm256_permutevar8x32_epi32(gathered, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

template <bool Swapped>
inline void rgbTransform(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                         std::int16_t* plane1, std::int16_t* plane2) {
    // Swapped exchanges bytes 0 and 2 of each pixel, so the code below finds blue first either
    // way.
    const __m256i shuffle =
        Swapped ? _mm256_setr_epi8(2, 6, 10, 14, 1, 5, 9, 13, 0, 4, 8, 12, 3, 7, 11, 15, 2, 6, 10,
                                   14, 1, 5, 9, 13, 0, 4, 8, 12, 3, 7, 11, 15)
                : _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8,
                                   12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // Each entry is paired with the row two below it: 0 and 2, 1 and 3, 4 and 6, 5 and 7.
    constexpr int firstRow[4] = {0, 1, 4, 5};
    __m256i y[4], cr[4], cb[4];
    for (int p = 0; p < 4; ++p) {
        const __m256i upper = channelBytes(pixels + firstRow[p] * stride, shuffle);
        const __m256i lower = channelBytes(pixels + (firstRow[p] + 2) * stride, shuffle);
        // Leaves [blue | red] here and [green | fourth] in the next register, each with the upper
        // row's eight bytes before the lower row's. The fourth channel is not used.
        const __m256i blueRed = _mm256_unpacklo_epi64(upper, lower);
        const __m256i greenRest = _mm256_unpackhi_epi64(upper, lower);
        const __m256i blue = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(blueRed));
        const __m256i red = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(blueRed, 1));
        const __m256i green = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(greenRest));
        // Luma is (red + 2 * green + blue) / 4, at most 1020 / 4 = 255, so 16 bits suffice. Red
        // 200, green 100, blue 40 give 110, with differences 100 and -60.
        y[p] = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(red, blue), _mm256_add_epi16(green, green)), 2);
        cr[p] = _mm256_sub_epi16(red, green);
        cb[p] = _mm256_sub_epi16(blue, green);
    }
    pyramid(y, plane0);
    pyramid(cr, plane1);
    pyramid(cb, plane2);
}

} // namespace

void rgbTransformAvx2(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                      std::int16_t* plane1, std::int16_t* plane2) {
    rgbTransform<false>(pixels, stride, plane0, plane1, plane2);
}

// For pixels with red in byte 0 and blue in byte 2.
void rgbTransformAvx2Swapped(const std::uint8_t* pixels, int stride, std::int16_t* plane0,
                             std::int16_t* plane1, std::int16_t* plane2) {
    rgbTransform<true>(pixels, stride, plane0, plane1, plane2);
}

// The stride counts 16-bit samples here, not bytes as in the pixel versions.
void planeTransformAvx2(const std::int16_t* samples, std::int16_t* out, int stride) {
    constexpr int firstRow[4] = {0, 1, 4, 5};
    __m256i pair[4];
    for (int p = 0; p < 4; ++p) {
        const auto* upper = reinterpret_cast<const __m128i*>(samples + firstRow[p] * stride);
        const auto* lower = reinterpret_cast<const __m128i*>(samples + (firstRow[p] + 2) * stride);
        // The intrinsic takes the high half first, so the upper row ends up in the low half, as
        // pyramid expects.
        pair[p] = _mm256_loadu2_m128i(lower, upper);
    }
    pyramid(pair, out);
}

} // namespace vx::nazo::vx3::encoder
