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

// A table that repeats (see ColumnPeriod) needs no per-group work on the table: each group of
// the period keeps its permute, and its window moves on by the period's step. A group whose
// window would reach past the end of the row takes the pixel-by-pixel copy.
template <std::int32_t window>
std::int32_t samplePeriod(const std::uint8_t* row, std::int32_t rowWidth,
                          const std::int32_t* columns, const ColumnPeriod& period,
                          std::uint8_t* out, std::int32_t groupCount) {
    __m256i index[ColumnPeriod::maxGroups];
    __m256i upperHalf[ColumnPeriod::maxGroups];
    std::int32_t lowest[ColumnPeriod::maxGroups];
    for (std::int32_t g = 0; g < period.groups; ++g) {
        const std::int32_t* group = columns + 8 * g;
        lowest[g] = *std::min_element(group, group + 8);
        index[g] = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(group)),
                                    _mm256_set1_epi32(lowest[g]));
        upperHalf[g] = _mm256_cmpgt_epi32(index[g], _mm256_set1_epi32(7));
    }
    const std::int32_t lastBase = rowWidth - window;
    const std::int32_t groups = period.groups;
    const std::int32_t step = period.step;
    const auto sampleGroup = [&](std::int32_t n, std::int32_t base, __m256i groupIndex,
                                 __m256i groupUpperHalf) {
        std::uint8_t* to = out + 32 * n;
        if (base < 0 || base > lastBase) {
            pixel::samplePixels32(row, columns + 8 * n, to, 8);
            return;
        }
        // No fetch hint here: the row is read straight through, which the hardware's own
        // prefetch follows, and a hint ahead of it only takes load slots and, near the end of
        // the row, fetches lines of the next row that a reduction skips (measured: a 4K to 1080p
        // copy runs about a tenth faster without it).
        const std::uint8_t* at = row + std::ptrdiff_t{base} * 4;
        __m256i pixels = _mm256_permutevar8x32_epi32(
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), groupIndex);
        if constexpr (window == 16)
            pixels = _mm256_blendv_epi8(
                pixels,
                _mm256_permutevar8x32_epi32(
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32)), groupIndex),
                groupUpperHalf);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), pixels);
    };
    if (groups == 1) {
        std::int32_t n = 0;
        std::int32_t base = lowest[0];
        if constexpr (window == 16) {
            // A reduction by two takes every other pixel of each pair of vectors: one shuffle
            // across the pair and one lane fix-up, in place of two permutes and a blend.
            const __m256i everyOther = _mm256_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14);
            if (step == 16 && _mm256_testc_si256(_mm256_cmpeq_epi32(index[0], everyOther),
                                                 _mm256_set1_epi32(-1))) {
                for (; n < groupCount && base <= lastBase; ++n, base += step) {
                    const float* at =
                        reinterpret_cast<const float*>(row + std::ptrdiff_t{base} * 4);
                    const __m256 pairs =
                        _mm256_shuffle_ps(_mm256_loadu_ps(at), _mm256_loadu_ps(at + 8), 0x88);
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * n),
                                        _mm256_permute4x64_epi64(_mm256_castps_si256(pairs), 0xD8));
                }
            }
        }
        // The common case (a scale of two, of one half, of two thirds) in a loop of its own.
        for (; n < groupCount; ++n, base += step)
            sampleGroup(n, base, index[0], upperHalf[0]);
        return 8 * groupCount;
    }
    std::int32_t n = 0;
    for (std::int32_t shift = 0; n < groupCount; shift += step)
        for (std::int32_t g = 0; g < groups && n < groupCount; ++g, ++n)
            sampleGroup(n, lowest[g] + shift, index[g], upperHalf[g]);
    return 8 * groupCount;
}

} // namespace

void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 const ColumnPeriod& period, std::uint8_t* out, std::int32_t count) {
    std::int32_t i = 0;
    if (period.groups > 0 && period.groups <= ColumnPeriod::maxGroups) {
        const std::int32_t groupCount = std::min(period.count, count) / 8;
        i = period.window <= 8 ? samplePeriod<8>(row, rowWidth, columns, period, out, groupCount)
                               : samplePeriod<16>(row, rowWidth, columns, period, out, groupCount);
    }
    if (rowWidth >= 16 && count - i >= 8)
        i += columns[i] <= columns[count - 1]
                 ? sampleGroups<false>(row, rowWidth, columns + i, out + 4 * i, count - i)
                 : sampleGroups<true>(row, rowWidth, columns + i, out + 4 * i, count - i);
    pixel::samplePixels32(row, columns + i, out + 4 * i, count - i);
}

} // namespace vx::sys::avx2
