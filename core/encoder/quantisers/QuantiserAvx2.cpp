/*
 * Picks three sixteen-lane vectors out of the 64 per-position values once, at construction, so
 * that quantising a block only hands these unchanging arrays to the AVX2 kernel.
 */
#include "core/encoder/quantisers/QuantiserAvx2.h"

#include "core/encoder/codedtile/VectorKernels.h"
#include "core/encoder/quantisers/VectorQuantiserLanes.h"

namespace vx::nazo::vx3::encoder {

QuantiserAvx2::QuantiserAvx2(const StepTable& table) {
    const VectorQuantiserLanes lanes = makeVectorQuantiserLanes(table);
    // Positions 32-47 have the same values as 16-31, so no vector starts at 32.
    constexpr int firstPosition[3] = {0, 16, 48};
    for (int v = 0; v < 3; ++v) {
        for (int lane = 0; lane < 16; ++lane) {
            reciprocal_[v][lane] = lanes.reciprocal[firstPosition[v] + lane];
            rounding_[v][lane] = lanes.rounding[firstPosition[v] + lane];
        }
    }
}

unsigned QuantiserAvx2::quantise(std::int16_t* coefficients) const {
    return quantiseAvx2(&reciprocal_[0][0], &rounding_[0][0], coefficients);
}

} // namespace vx::nazo::vx3::encoder
