#pragma once
// Orientations of points and rectangles, and the snapping of rectangles of doubles to pixels.

#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Rotation.h"
#include "core/pixel/geometry/Transform.h"

namespace vx::sys::geometry {

// The point mapped by the orientation's matrix (negation flips the sign bit, so 0 becomes -0);
// a value outside 0 to 7 leaves the point unchanged.
Point rotatePoint(Point p, Rotation r);
// The rectangle mapped by the orientation's matrix, width and height non-negative; a value
// outside 0 to 7 leaves it unchanged.
RectD rotateRect(const RectD& rect, Rotation r);
// The rectangle spanned by two corners, width and height non-negative.
RectD normalizeRect(Point p, Point q);

// Edges within 1e-5 of a whole pixel snap to it. outerRect is the smallest pixel rectangle that
// encloses the rectangle; innerRect the largest one inside it, which for a rectangle narrower or
// lower than a pixel can have a width or height of 0 or below (returned as it is).
RectL outerRect(const RectD& rect);
RectL innerRect(const RectD& rect);

// The pixel rectangle enclosing the box spanned by the two mapped corners (x, y) and
// (x + width, y + height): exact for scalings, translations and the eight orientations.
RectL transformRect(const Transform& t, const RectL& rect);

} // namespace vx::sys::geometry
