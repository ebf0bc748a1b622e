#pragma once
// Entry points of the units built for the AVX2 group. This header declares plain functions only,
// so that no inline code compiled for AVX2 can be shared with code that runs without it.

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Quantises 64 coefficients with the lanes of a QuantiserAvx2 (3 x 16 reciprocals and roundings);
// returns the trailing-zero count.
unsigned quantiseAvx2(const std::int16_t* reciprocal, const std::int16_t* rounding,
                      std::int16_t* coefficients);

} // namespace vx::nazo::vx3::encoder
