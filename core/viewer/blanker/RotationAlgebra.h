#pragma once
// Composition of the eight display orientations, and which of them exchange width and height.

#include "core/pixel/geometry/Rotation.h"

namespace vx::viewer::nazo {

// a followed by b; values outside 0 to 7 give Rotate0.
sys::geometry::Rotation compose(sys::geometry::Rotation a, sys::geometry::Rotation b);
sys::geometry::Rotation inverse(sys::geometry::Rotation r);
// 90, 270 and the two diagonal flips.
bool swapsWidthAndHeight(sys::geometry::Rotation r);
// Going from one applied orientation to another exchanges width and height.
bool changeSwaps(sys::geometry::Rotation from, sys::geometry::Rotation to);

} // namespace vx::viewer::nazo
