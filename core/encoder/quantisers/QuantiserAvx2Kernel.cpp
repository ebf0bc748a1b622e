// Built with the AVX2 group enabled; reached only when the processor has it.
#include "core/encoder/codedtile/VectorKernels.h"

#include <immintrin.h>

namespace vx::nazo::vx3::encoder {

unsigned quantiseAvx2(const std::int16_t* reciprocal, const std::int16_t* rounding,
                      std::int16_t* coefficients) {
    constexpr int vectorOf[4] = {0, 1, 1, 2};
    __m256i q[4];
    for (int g = 0; g < 4; ++g) {
        const auto* lanes = reinterpret_cast<const __m256i*>(reciprocal + 16 * vectorOf[g]);
        const auto* round = reinterpret_cast<const __m256i*>(rounding + 16 * vectorOf[g]);
        auto* at = reinterpret_cast<__m256i*>(coefficients + 16 * g);
        q[g] =
            _mm256_mulhi_epi16(_mm256_add_epi16(_mm256_loadu_si256(at), _mm256_load_si256(round)),
                               _mm256_load_si256(lanes));
        _mm256_storeu_si256(at, q[g]);
    }
    // The byte pack works per 128-bit half; the permutation restores position order.
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_permute4x64_epi64(_mm256_packs_epi16(q[0], q[1]), 0xD8);
    const __m256i high = _mm256_permute4x64_epi64(_mm256_packs_epi16(q[2], q[3]), 0xD8);
    const auto lowZeros =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero)));
    const auto highZeros =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, zero)));
    const std::uint64_t zeros = lowZeros | (static_cast<std::uint64_t>(highZeros) << 32);
    // The DC never counts, so bit 0 stands for a non-zero value.
    return static_cast<unsigned>(_lzcnt_u64(~zeros | 1u));
}

} // namespace vx::nazo::vx3::encoder
