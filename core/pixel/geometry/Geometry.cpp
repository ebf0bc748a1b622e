/*
 * Rotates points and rectangles about the origin and converts between real-valued rectangles and
 * whole pixels. A transformed pixel rectangle passes through two mapped corners, is put in order
 * by normalizeRect, then grows to whole pixels in outerRect. Nothing here keeps state, and a point
 * or rectangle with an unlisted rotation comes back unchanged.
 */
#include "core/pixel/geometry/Geometry.h"

#include "core/pixel/geometry/PixelRounding.h"

#include <cmath>

namespace vx::sys::geometry {

namespace {
// The floor of v, except that a value less than the tolerance below an integer snaps up to it.
std::int32_t lowEdge(double v) {
    // The cast truncates toward zero, so negatives are first lowered by one: -2.3 becomes -3.3,
    // then -3. The tolerance also keeps exact negative integers in place, as -2 would otherwise
    // give -3.
    return static_cast<std::int32_t>((v >= 0 ? v : v - 1) + pixelSnapTolerance);
}

// The ceiling of v, except that a value less than the tolerance above an integer snaps down.
std::int32_t highEdge(double v) {
    return static_cast<std::int32_t>((v >= 0 ? v + 1 : v) - pixelSnapTolerance);
}
} // namespace

Point rotatePoint(Point p, Rotation r) {
    switch (r) {
    case Rotation::Rotate0:
        return p;
    case Rotation::Rotate90:
        return {p.y, -p.x};
    case Rotation::Rotate180:
        return {-p.x, -p.y};
    case Rotation::Rotate270:
        return {-p.y, p.x};
    case Rotation::HorizontalFlip:
        return {-p.x, p.y};
    case Rotation::VerticalFlip:
        return {p.x, -p.y};
    case Rotation::DiagonalFlipTRBL:
        return {p.y, p.x};
    case Rotation::DiagonalFlipTLBR:
        return {-p.y, -p.x};
    }
    return p;
}

// The new origin is the image of whichever corner ends up smallest, so sizes stay positive:
// Rotate90 turns {1, 2, 3, 4} into {2, -4, 4, 3}.
RectD rotateRect(const RectD& r, Rotation rotation) {
    switch (rotation) {
    case Rotation::Rotate0:
        return r;
    case Rotation::Rotate90:
        return {r.y, -(r.x + r.width), r.height, r.width};
    case Rotation::Rotate180:
        return {-(r.x + r.width), -(r.y + r.height), r.width, r.height};
    case Rotation::Rotate270:
        return {-(r.y + r.height), r.x, r.height, r.width};
    case Rotation::HorizontalFlip:
        return {-(r.x + r.width), r.y, r.width, r.height};
    case Rotation::VerticalFlip:
        return {r.x, -(r.y + r.height), r.width, r.height};
    case Rotation::DiagonalFlipTRBL:
        return {r.y, r.x, r.height, r.width};
    case Rotation::DiagonalFlipTLBR:
        return {-(r.y + r.height), -(r.x + r.width), r.height, r.width};
    }
    return r;
}

RectD normalizeRect(Point p, Point q) {
    RectD r{p.x, p.y, q.x - p.x, q.y - p.y};
    if (r.width < 0) {
        r.width = std::fabs(r.width);
        // A negative width means q lies left of p, so q supplies the left edge.
        r.x = q.x;
    }
    if (r.height < 0) {
        r.height = std::fabs(r.height);
        r.y = q.y;
    }
    return r;
}

RectL outerRect(const RectD& r) {
    const std::int32_t x0 = lowEdge(r.x);
    const std::int32_t y0 = lowEdge(r.y);
    const std::int32_t x1 = highEdge(r.x + r.width);
    const std::int32_t y1 = highEdge(r.y + r.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// A rectangle within one pixel yields a negative size: x 0.2 and width 0.5 give edges 1 and 0, so
// width -1.
RectL innerRect(const RectD& r) {
    const std::int32_t x0 = highEdge(r.x);
    const std::int32_t y0 = highEdge(r.y);
    const std::int32_t x1 = lowEdge(r.x + r.width);
    const std::int32_t y1 = lowEdge(r.y + r.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

RectL transformRect(const Transform& t, const RectL& rect) {
    const Point p = Transform::apply(t, {static_cast<double>(rect.x), static_cast<double>(rect.y)});
    // Widening before the addition keeps x + width from overflowing 32 bits. Two opposite corners
    // bound the result only if the transform keeps edges parallel to the axes.
    const Point q = Transform::apply(
        t, {static_cast<double>(rect.x) + rect.width, static_cast<double>(rect.y) + rect.height});
    return outerRect(normalizeRect(p, q));
}

} // namespace vx::sys::geometry
