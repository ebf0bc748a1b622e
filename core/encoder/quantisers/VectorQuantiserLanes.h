#pragma once
// The lane values shared by the SSE2 and AVX2 quantisers.

#include "core/encoder/tables/StepTable.h"

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// One 16-bit reciprocal and rounding per block position. The vector quantisers serve the
// vertical classes (2, 5, 8) with the steps of the horizontal ones (1, 4, 7), so positions 2,
// 8-11 and 32-47 carry those values.
struct VectorQuantiserLanes {
    std::int16_t reciprocal[64];
    std::int16_t rounding[64];
};

// Throws std::invalid_argument "Invalid table specified." when a vertical step differs from its
// horizontal one. A class step of 1 (or 0) has no 16-bit reciprocal: that class quantises to 0,
// and a step of 1 is reported as an assertion failure once per class.
VectorQuantiserLanes makeVectorQuantiserLanes(const StepTable& table);

} // namespace vx::nazo::vx3::encoder
