/*
 * Builds, combines and takes apart affine maps of the plane, held as the rows (a, b, tx) and (c,
 * d, ty). Points are column vectors, so compose applies its right-hand argument first, while
 * product takes its arguments in order of application. fitRect chains scale, orientation and
 * offset in that order, and decompose reads the same order back. Division by a zero size or
 * determinant yields infinities or NaN, which isFinite reports.
 */
#include "core/pixel/geometry/Transform.h"

#include "core/pixel/geometry/Geometry.h"
#include "core/sys/assert/Assert.h"

#include <cmath>

namespace vx::sys::geometry {

namespace {
constexpr double equalityTolerance = 1e-8;
} // namespace

Transform Transform::identity() {
    return {1, 0, 0, 0, 1, 0};
}

Transform Transform::translation(Point offset) {
    return {1, 0, offset.x, 0, 1, offset.y};
}

Transform Transform::scaling(double sx, double sy) {
    return {sx, 0, 0, 0, sy, 0};
}

Transform Transform::rotation(Rotation r) {
    switch (r) {
    case Rotation::Rotate0:
        return {1, 0, 0, 0, 1, 0};
    case Rotation::Rotate90:
        return {0, 1, 0, -1, 0, 0};
    case Rotation::Rotate180:
        return {-1, 0, 0, 0, -1, 0};
    case Rotation::Rotate270:
        return {0, -1, 0, 1, 0, 0};
    case Rotation::HorizontalFlip:
        return {-1, 0, 0, 0, 1, 0};
    case Rotation::VerticalFlip:
        return {1, 0, 0, 0, -1, 0};
    case Rotation::DiagonalFlipTRBL:
        return {0, 1, 0, 1, 0, 0};
    case Rotation::DiagonalFlipTLBR:
        return {0, -1, 0, -1, 0, 0};
    }
    // Reached only for values outside 0 to 7: this matrix sends every finite point to (0, 0),
    // whereas rotatePoint leaves the point unchanged.
    return {0, 0, 0, 0, 0, 0};
}

Point Transform::apply(const Transform& t, Point p) {
    return {t.a * p.x + t.b * p.y + t.tx, t.c * p.x + t.d * p.y + t.ty};
}

Transform Transform::compose(const Transform& t, const Transform& u) {
    return {
        t.a * u.a + t.b * u.c, t.a * u.b + t.b * u.d, t.a * u.tx + t.b * u.ty + t.tx,
        t.c * u.a + t.d * u.c, t.c * u.b + t.d * u.d, t.c * u.tx + t.d * u.ty + t.ty,
    };
}

Transform Transform::product(const Transform& first, const Transform& second) {
    return compose(second, first);
}

// Inverts the 2x2 part by its determinant, then maps the negated translation through that inverse.
// Scales 2 and 4 with tx = 6 give det = 8 and a new tx of -(4 * 6) / 8 = -3.
Transform Transform::inverse(const Transform& t) {
    const double det = t.a * t.d - t.b * t.c;
    return {
        t.d / det,  -t.b / det, -(t.d * t.tx - t.ty * t.b) / det,
        -t.c / det, t.a / det,  (t.tx * t.c - t.ty * t.a) / det,
    };
}

bool Transform::isFinite(const Transform& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.tx) && std::isfinite(t.c) &&
           std::isfinite(t.d) && std::isfinite(t.ty);
}

bool Transform::equals(const Transform& first, const Transform& second) {
    const double lhs[] = {first.a, first.b, first.tx, first.c, first.d, first.ty};
    const double rhs[] = {second.a, second.b, second.tx, second.c, second.d, second.ty};
    for (int i = 0; i < 6; ++i) {
        // The tolerance is absolute for each entry, whatever its size: 1000 and 1000.00000002
        // count as different.
        if (std::fabs(lhs[i] - rhs[i]) > equalityTolerance)
            return false;
    }
    return true;
}

Transform::Decomposition Transform::decompose(const Transform& t) {
    Decomposition result;
    result.tx = t.tx;
    result.ty = t.ty;
    // A zero a or d counts as negative here, so an all-zero matrix gives Rotate180 with both
    // scales 0.
    if (t.b == 0 && t.c == 0) {
        result.scaleX = std::fabs(t.a);
        result.scaleY = std::fabs(t.d);
        if (t.a > 0)
            result.orientation = t.d > 0 ? Rotation::Rotate0 : Rotation::VerticalFlip;
        else
            result.orientation = t.d > 0 ? Rotation::HorizontalFlip : Rotation::Rotate180;
    } else if (t.a == 0 && t.d == 0) {
        // The scale acts before the quarter turn, so x is scaled by c and y by b: scales 2 and 3
        // under Rotate90 give b = 3, c = -2.
        result.scaleX = std::fabs(t.c);
        result.scaleY = std::fabs(t.b);
        if (t.b > 0)
            result.orientation = t.c > 0 ? Rotation::DiagonalFlipTRBL : Rotation::Rotate90;
        else
            result.orientation = t.c > 0 ? Rotation::Rotate270 : Rotation::DiagonalFlipTLBR;
    } else {
        VX_ASSERT_FAILED("transform is axis-aligned or a quarter turn");
    }
    return result;
}

Transform Transform::fitRect(const RectD& source, const RectD& destination, Rotation r) {
    // An orientation outside 0 to 7 has no inverse; rotateRect leaves the rectangle unchanged for
    // it either way, and the all-zero rotation makes the result degenerate.
    const Rotation back = isValidRotation(r) ? inverseRotation[static_cast<std::size_t>(r)] : r;
    // Turning the destination back gives its size along the source's axes, so that widths are
    // compared with the right sides.
    const RectD turned = rotateRect(destination, back);
    const double sx = turned.width / source.width;
    const double sy = turned.height / source.height;
    // The source's centre, scaled and negated; once turned, it cancels the centre's own mapped
    // position, and the destination's centre is added. For source {0, 0, 4, 2}, destination {0, 0,
    // 2, 4} and Rotate90, both scales are 1, centred is (-2, -1), moved is (-1, 2) and offset is
    // (0, 4), so (4, 2) lands on (2, 0).
    const Point centred = {-(source.x + 0.5 * source.width) * sx,
                           -(source.y + 0.5 * source.height) * sy};
    const Point moved = rotatePoint(centred, r);
    const Point offset = {moved.x + destination.x + 0.5 * destination.width,
                          moved.y + destination.y + 0.5 * destination.height};
    return compose(compose(translation(offset), rotation(r)), scaling(sx, sy));
}

void Transform::print(std::ostream& out, const Transform& t) {
    // This precision stays set on the caller's stream afterwards.
    out.precision(16);
    out << "(" << t.a << ", " << t.b << ", " << t.tx << ") "
        << "(" << t.c << ", " << t.d << ", " << t.ty << ") "
        << "(" << 0 << ", " << 0 << ", " << 1 << ")";
}

} // namespace vx::sys::geometry
