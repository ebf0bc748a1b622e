/*
 * Turns the class steps of a table into one reciprocal and one rounding value per block position,
 * so that the vector quantisers can replace a division by an addition and a multiply-high.
 */
#include "core/encoder/quantisers/VectorQuantiserLanes.h"

#include "core/sys/assert/Assert.h"

#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace {

// The class whose step serves each position in the vector quantisers.
constexpr int vectorClass(int p) {
    if (p < 16) {
        constexpr int low[16] = {0, 1, 1, 3, 4, 4, 4, 4, 4, 4, 4, 4, 6, 6, 6, 6};
        return low[p];
    }
    return p < 48 ? 7 : 9;
}

std::uint16_t u16(int value) {
    return static_cast<std::uint16_t>(value);
}

} // namespace

VectorQuantiserLanes makeVectorQuantiserLanes(const StepTable& t) {
    // A difference between steps is multiplied by the multipliers that apply to it, so it is
    // ignored when one of them is 0.
    if (u16(t[M3] * t[M2] * u16(t[L3h] - t[L3v])) != 0 || u16(t[M2] * u16(t[L2h] - t[L2v])) != 0 ||
        t[L1h] != t[L1v])
        throw std::invalid_argument("Invalid table specified.");
    const auto steps = classSteps(t);
    std::int16_t reciprocal[10] = {};
    std::int16_t rounding[10] = {};
    // Classes 2, 5 and 8 are left out because no position maps to them.
    for (int c : {0, 1, 3, 4, 6, 7, 9}) {
        const std::uint16_t s = steps[c];
        if (s == 1)
            VX_ASSERT_FAILED("class step != 1");
        // 65536 / s does not fit 16 bits for s = 2; 0x7FFF rounds odd values one lower.
        if (s == 2)
            reciprocal[c] = 0x7FFF;
        else if (s > 2)
            reciprocal[c] = static_cast<std::int16_t>(65536 / s);
        // Half of a 16-bit step is at most 32767, so it fits a signed lane.
        rounding[c] = static_cast<std::int16_t>(s / 2);
    }
    VectorQuantiserLanes lanes{};
    for (int p = 0; p < 64; ++p) {
        lanes.reciprocal[p] = reciprocal[vectorClass(p)];
        lanes.rounding[p] = rounding[vectorClass(p)];
    }
    return lanes;
}

} // namespace vx::nazo::vx3::encoder
