/*
 * Snaps doubles to pixel edges by limiting them first and then shifting them so that truncation
 * towards zero gives a floor or ceiling.
 */
#include "core/pixel/geometry/PixelRounding.h"

#include <algorithm>
#include <cmath>

namespace vx::sys::geometry {

namespace {
constexpr double limit = pixelCoordinateLimit;

double limited(double v) {
    // NaN is tested first because clamp would pass it on to the integer conversion.
    return std::isnan(v) ? 0.0 : std::clamp(v, -limit, limit);
}
} // namespace

std::int32_t snapDown(double v) {
    v = limited(v);
    // 2.999995 becomes 3.000005 and gives 3; -2.5 becomes -3.49999 and gives -3.
    return static_cast<std::int32_t>((v >= 0 ? v : v - 1) + pixelSnapTolerance);
}

std::int32_t snapUp(double v) {
    v = limited(v);
    return static_cast<std::int32_t>((v >= 0 ? v + 1 : v) - pixelSnapTolerance);
}

RectL clippedOuterRect(const RectD& rect, const RectL& limitRect) {
    const std::int32_t x0 = snapDown(rect.x);
    const std::int32_t y0 = snapDown(rect.y);
    const std::int32_t x1 = snapUp(rect.x + rect.width);
    const std::int32_t y1 = snapUp(rect.y + rect.height);
    return intersect({x0, y0, x1 - x0, y1 - y0}, limitRect);
}

} // namespace vx::sys::geometry
