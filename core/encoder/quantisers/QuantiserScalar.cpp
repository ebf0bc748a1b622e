#include "core/encoder/quantisers/QuantiserScalar.h"

#include "core/encoder/quantisers/CoefficientClasses.h"

namespace vx::nazo::vx3::encoder {

QuantiserScalar::QuantiserScalar(const StepTable& table) {
    const auto steps = classSteps(table);
    for (std::size_t c = 0; c < steps.size(); ++c) {
        // A step of 0 (a multiplier of 0) has no reciprocal: such a class quantises to 0, as
        // the vector variants do.
        reciprocal_[c] = steps[c] == 0 ? 0 : 65536 / steps[c];
        rounding_[c] = steps[c] / 2;
    }
}

unsigned QuantiserScalar::quantise(std::int16_t* coefficients) const {
    auto quantiseAt = [&](int p) {
        const int c = coefficientClass[p];
        const std::int32_t value = (coefficients[p] + rounding_[c]) * reciprocal_[c];
        coefficients[p] = static_cast<std::int16_t>(value >> 16);
    };
    unsigned count = 0;
    int p = 63;
    for (; p >= 1; --p) {
        quantiseAt(p);
        if (coefficients[p] != 0)
            break;
        ++count;
    }
    // p is now the last non-zero AC position, already done, or 0 when there is none.
    for (int rest = p == 0 ? 0 : p - 1; rest >= 0; --rest)
        quantiseAt(rest);
    return count;
}

} // namespace vx::nazo::vx3::encoder
