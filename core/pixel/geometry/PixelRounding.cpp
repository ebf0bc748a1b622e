#include "core/pixel/geometry/PixelRounding.h"

#include <algorithm>
#include <cmath>

namespace vx::sys::geometry {

namespace {
constexpr double limit = pixelCoordinateLimit;

double limited(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, -limit, limit);
}
} // namespace

std::int32_t snapDown(double v) {
    v = limited(v);
    return static_cast<std::int32_t>((v >= 0 ? v : v - 1) + pixelSnapTolerance);
}

std::int32_t snapUp(double v) {
    v = limited(v);
    return static_cast<std::int32_t>((v >= 0 ? v + 1 : v) - pixelSnapTolerance);
}

RectL intersect(const RectL& first, const RectL& second) {
    const std::int64_t left = std::max(first.x, second.x);
    const std::int64_t top = std::max(first.y, second.y);
    const std::int64_t right =
        std::min(std::int64_t{first.x} + first.width, std::int64_t{second.x} + second.width);
    const std::int64_t bottom =
        std::min(std::int64_t{first.y} + first.height, std::int64_t{second.y} + second.height);
    if (right <= left || bottom <= top)
        return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), 0, 0};
    return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
            static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)};
}

RectL clippedOuterRect(const RectD& rect, const RectL& limitRect) {
    const std::int32_t x0 = snapDown(rect.x);
    const std::int32_t y0 = snapDown(rect.y);
    const std::int32_t x1 = snapUp(rect.x + rect.width);
    const std::int32_t y1 = snapUp(rect.y + rect.height);
    return intersect({x0, y0, x1 - x0, y1 - y0}, limitRect);
}

} // namespace vx::sys::geometry
