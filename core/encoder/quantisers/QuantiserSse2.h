#pragma once
// The SSE2 quantiser: eight 128-bit multiply-high steps per block.

#include "core/encoder/quantisers/AlignedObject.h"
#include "core/encoder/quantisers/Quantiser.h"

namespace vx::nazo::vx3::encoder {

class QuantiserSse2 final : public Quantiser, public AlignedObject<16> {
public:
    // Throws std::invalid_argument "Invalid table specified." (see makeVectorQuantiserLanes).
    explicit QuantiserSse2(const StepTable& table);
    unsigned quantise(std::int16_t* coefficients) const override;

private:
    // Vector 0 serves positions 0-7, vector 1 positions 8-15, vector 2 each group of eight of
    // positions 16-47, vector 3 positions 48-63.
    alignas(16) std::int16_t reciprocal_[4][8];
    alignas(16) std::int16_t rounding_[4][8];
};

} // namespace vx::nazo::vx3::encoder
