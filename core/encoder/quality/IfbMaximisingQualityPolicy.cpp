/*
 * Chooses quality from the largest of the previous frame's three utilisations and the quality now
 * displayed. An overrun cuts it, very low use sets it to 255, middle values solve for a step
 * toward 0.9, and values near that target move it slightly or hold it. quality_ carries the last
 * result to the next call for the holding case.
 */
#include "core/encoder/quality/IfbMaximisingQualityPolicy.h"

#include <algorithm>
#include <cmath>

namespace vx::nazo::vx3::encoder {

IfbMaximisingQualityPolicy::IfbMaximisingQualityPolicy()
    : Identity("IfbMaximisingQualityPolicy", {}, nullptr), Logged("IfbMaximisingQualityPolicy"),
      quality_(this, "Quality", 128) {}

QualityDecision IfbMaximisingQualityPolicy::decide(const QualityInput& input) {
    const ConformanceResult& c = input.conformance;
    const float u = std::max({c.frameUtilisation, c.tileUtilisation, c.stripeUtilisation});
    const std::int32_t a = input.displayedQuality;
    const double wide = u;
    std::int32_t q;
    if (c.overrun) {
        // With 150 displayed and a utilisation of 1.25 the cut is 25 + 20, giving 105.
        q = static_cast<std::int32_t>(std::trunc(a - ((wide - 1.0) * 100 + 20)));
    } else if (wide < 0.2) {
        q = 255;
    } else if (u < 0.75f) {
        // The step h per quality unit is the positive root of 100h^2 + e*h + (0.1 - u) = 0, in
        // single precision; the step toward 0.9 is then taken in double precision.
        const float e = static_cast<float>(a) + 34.0f;
        // For a = 100 and u = 0.5, e is 134 and h about 0.00298; used is then about 0.202 and q
        // becomes 234.
        float h = (std::sqrt(e * e - (0.1f - u) * 400.0f) - e) / 200.0f;
        // At high displayed quality and low use the root gets tiny, about 0.00035 for 255 and 0.2;
        // the floor limits the jump that dividing by it would cause.
        if (!(h >= 0.001f))
            h = 0.001f;
        const float used = u - static_cast<float>(a) * h;
        q = static_cast<std::int32_t>(std::trunc((0.9 - static_cast<double>(used)) / h));
    } else if (u < 0.85f) {
        q = a - static_cast<std::int32_t>(std::trunc((wide - 1.0) * 10));
    } else if (u > 0.95f) {
        q = a - 1;
    } else {
        // Between 0.85 and 0.95 the last decision stands, whatever quality is displayed.
        q = static_cast<std::int32_t>(quality_.get());
    }
    q = std::clamp(q, 0, 255);
    quality_ = static_cast<std::uint32_t>(q);
    return {q, q};
}

} // namespace vx::nazo::vx3::encoder
