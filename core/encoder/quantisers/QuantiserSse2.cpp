/*
 * Quantises a block eight coefficients at a time with vectors chosen at construction, then finds
 * the trailing zeros from one bit mask over all 64 results.
 */
#include "core/encoder/quantisers/QuantiserSse2.h"

#include "core/encoder/quantisers/VectorQuantiserLanes.h"

#include <bit>
#include <emmintrin.h>

namespace vx::nazo::vx3::encoder {

QuantiserSse2::QuantiserSse2(const StepTable& table) {
    const VectorQuantiserLanes lanes = makeVectorQuantiserLanes(table);
    // Positions 16-47 share one class and 48-63 another, so one vector each is enough for them.
    constexpr int firstPosition[4] = {0, 8, 16, 48};
    for (int v = 0; v < 4; ++v) {
        for (int lane = 0; lane < 8; ++lane) {
            reciprocal_[v][lane] = lanes.reciprocal[firstPosition[v] + lane];
            rounding_[v][lane] = lanes.rounding[firstPosition[v] + lane];
        }
    }
}

unsigned QuantiserSse2::quantise(std::int16_t* coefficients) const {
    constexpr int vectorOf[8] = {0, 1, 2, 2, 2, 2, 3, 3};
    __m128i q[8];
    for (int g = 0; g < 8; ++g) {
        const auto* lanes = reinterpret_cast<const __m128i*>(reciprocal_[vectorOf[g]]);
        const auto* round = reinterpret_cast<const __m128i*>(rounding_[vectorOf[g]]);
        auto* at = reinterpret_cast<__m128i*>(coefficients + 8 * g);
        // For a step of 10 the lanes hold 6553 and 5: a coefficient of 27 gives 32 * 6553 =
        // 209696, whose high half is 3.
        q[g] = _mm_mulhi_epi16(_mm_add_epi16(_mm_loadu_si128(at), _mm_load_si128(round)),
                               _mm_load_si128(lanes));
        _mm_storeu_si128(at, q[g]);
    }
    // Saturating to bytes keeps every non-zero value away from 0.
    const __m128i zero = _mm_setzero_si128();
    // Bit p is set when position p quantised to 0; each pair of vectors supplies sixteen bits.
    std::uint64_t zeros = 0;
    for (int pair = 0; pair < 4; ++pair) {
        const __m128i bytes = _mm_packs_epi16(q[2 * pair], q[2 * pair + 1]);
        const auto mask =
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
        zeros |= static_cast<std::uint64_t>(mask) << (16 * pair);
    }
    // The DC never counts, so bit 0 stands for a non-zero value.
    const std::uint64_t nonZero = ~zeros | 1u;
    // With the last non-zero value at position 5, bits 63 to 6 are clear and the count is 58.
    return static_cast<unsigned>(std::countl_zero(nonZero));
}

} // namespace vx::nazo::vx3::encoder
