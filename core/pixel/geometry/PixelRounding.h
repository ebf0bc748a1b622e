#pragma once
// The pixel snapping of Geometry.h for values that may lie far outside any buffer: the result is
// limited to a range that every buffer offset fits in, so that no out-of-range double is ever
// converted to an integer. Rectangles that callers pass in keep their meaning; only the limits
// of what can be clipped against change.

#include "core/pixel/geometry/Rect.h"

#include <cstdint>

namespace vx::sys::geometry {

// Largest magnitude a snapped value takes; beyond every pixel coordinate of a 32-bit buffer.
inline constexpr std::int32_t pixelCoordinateLimit = 1 << 30;
// How near an integer a value must lie to be snapped to it.
inline constexpr double pixelSnapTolerance = 0.00001;

// The floor of v, a value less than 1e-5 below an integer taken as that integer; NaN gives 0.
std::int32_t snapDown(double v);
// The ceiling of v, a value less than 1e-5 above an integer taken as that integer; NaN gives 0.
std::int32_t snapUp(double v);

// outerRect (rect) clipped to limit; width and height 0 when nothing is left.
RectL clippedOuterRect(const RectD& rect, const RectL& limit);

} // namespace vx::sys::geometry
