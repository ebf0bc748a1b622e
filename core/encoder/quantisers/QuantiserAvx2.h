#pragma once
// The AVX2 quantiser: four 256-bit multiply-high steps per block.

#include "core/encoder/quantisers/AlignedObject.h"
#include "core/encoder/quantisers/Quantiser.h"

namespace vx::nazo::vx3::encoder {

class QuantiserAvx2 final : public Quantiser, public AlignedObject<32> {
public:
    // Throws std::invalid_argument "Invalid table specified." (see makeVectorQuantiserLanes).
    explicit QuantiserAvx2(const StepTable& table);
    // Only on processors with the AVX2 group.
    unsigned quantise(std::int16_t* coefficients) const override;

private:
    // Vector 0 serves positions 0-15, vector 1 both groups of sixteen of positions 16-47,
    // vector 2 positions 48-63.
    alignas(32) std::int16_t reciprocal_[3][16];
    alignas(32) std::int16_t rounding_[3][16];
};

} // namespace vx::nazo::vx3::encoder
