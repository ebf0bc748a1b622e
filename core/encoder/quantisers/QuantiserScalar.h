#pragma once
// The plain quantiser: the reference that the vector variants are held to.

#include "core/encoder/quantisers/Quantiser.h"

#include <array>

namespace vx::nazo::vx3::encoder {

class QuantiserScalar final : public Quantiser {
public:
    explicit QuantiserScalar(const StepTable& table);
    unsigned quantise(std::int16_t* coefficients) const override;

private:
    std::array<std::int32_t, 10> reciprocal_{};
    std::array<std::int32_t, 10> rounding_{};
};

} // namespace vx::nazo::vx3::encoder
