#include "core/pixel/copy/ScaledRegionSampling.h"

#include "core/pixel/format/ColourKernels.h"

#include <immintrin.h>

#include <algorithm>

namespace vx::sys::avx2 {

void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 std::uint8_t* out, std::int32_t count) {
    // Eight samples that fall within sixteen neighbouring source pixels (any scale above one
    // half, either direction) come from two plain loads and two in-register permutes, in place
    // of eight loads joined lane by lane. Other groups take the pixel-by-pixel copy.
    constexpr std::int32_t window = 16;
    std::int32_t i = 0;
    if (rowWidth >= window) {
        const __m256i highest = _mm256_set1_epi32(window - 1);
        const __m256i secondHalf = _mm256_set1_epi32(window / 2 - 1);
        for (; count - i >= 8; i += 8) {
            // The table runs one way or the other, so the lower end is one of the group's ends;
            // the test below proves the whole group lies inside the window in any case.
            const std::int32_t base =
                std::min(std::min(columns[i], columns[i + 7]), rowWidth - window);
            const __m256i index =
                _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i)),
                                 _mm256_set1_epi32(base));
            const __m256i inside = _mm256_cmpeq_epi32(_mm256_min_epu32(index, highest), index);
            if (_mm256_movemask_epi8(inside) != -1) {
                pixel::samplePixels32(row, columns + i, out + 4 * i, 8);
                continue;
            }
            const std::uint8_t* at = row + std::ptrdiff_t{base} * 4;
            const __m256i low = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), index);
            const __m256i high = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), index);
            const __m256i pixels =
                _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(index, secondHalf));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), pixels);
        }
    }
    pixel::samplePixels32(row, columns + i, out + 4 * i, count - i);
}

} // namespace vx::sys::avx2
