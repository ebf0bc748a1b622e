#include "core/pixel/copy/ScaledRegionSampling.h"

#include "core/pixel/format/ColourKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

namespace vx::sys::avx2 {

namespace {

// How far ahead of the group being copied the source row is fetched, in bytes: the rows come
// from memory, and the loop alone keeps too few lines in flight to cover their latency. A fetch
// hint never faults, so one past the end of the row is harmless (the address is formed as a
// number, not as a pointer past the row).
constexpr std::uintptr_t sampleFetchAhead = 2048;

// Eight samples that fall within eight or sixteen neighbouring source pixels (any scale above
// one half, either direction) come from one or two plain loads and in-register permutes, in
// place of eight loads joined lane by lane. Other groups take the pixel-by-pixel copy. The
// window starts at the group's first sample (its last, for a table that runs downwards); the
// test on the offsets proves the group lies inside the window whatever the table holds.
template <bool downwards>
std::int32_t sampleGroups(const std::uint8_t* row, std::int32_t rowWidth,
                          const std::int32_t* columns, std::uint8_t* out, std::int32_t count) {
    constexpr std::int32_t window = 16;
    constexpr std::int32_t lead = downwards ? 7 : 0;
    const std::int32_t lastBase = rowWidth - window;
    const __m256i outsideOne = _mm256_set1_epi32(~(window / 2 - 1));
    const __m256i outsideTwo = _mm256_set1_epi32(~(window - 1));
    const __m256i secondHalf = _mm256_set1_epi32(window / 2 - 1);
    std::int32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const std::int32_t base = std::min(columns[i + lead], lastBase);
        const __m256i index =
            _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i)),
                             _mm256_set1_epi32(base));
        const std::uint8_t* at = row + std::ptrdiff_t{base} * 4;
        _mm_prefetch(
            reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(at) + sampleFetchAhead),
            _MM_HINT_T0);
        __m256i pixels;
        if (_mm256_testz_si256(index, outsideOne)) {
            pixels = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), index);
        } else if (_mm256_testz_si256(index, outsideTwo)) {
            const __m256i low = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), index);
            const __m256i high = _mm256_permutevar8x32_epi32(
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), index);
            pixels = _mm256_blendv_epi8(low, high, _mm256_cmpgt_epi32(index, secondHalf));
        } else {
            pixel::samplePixels32(row, columns + i, out + 4 * i, 8);
            continue;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), pixels);
    }
    return i;
}

} // namespace

void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 std::uint8_t* out, std::int32_t count) {
    std::int32_t i = 0;
    if (rowWidth >= 16 && count >= 8)
        i = columns[0] <= columns[count - 1]
                ? sampleGroups<false>(row, rowWidth, columns, out, count)
                : sampleGroups<true>(row, rowWidth, columns, out, count);
    pixel::samplePixels32(row, columns + i, out + 4 * i, count - i);
}

} // namespace vx::sys::avx2
