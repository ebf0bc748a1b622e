#pragma once
// The 2-D affine transform by which surfaces are read, copies are checked and rectangles mapped.

#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Rotation.h"

#include <ostream>

namespace vx::sys::geometry {

// A point (x, y) maps to (a·x + b·y + tx, c·x + d·y + ty): the 3×3 matrix with the rows
// (a, b, tx), (c, d, ty), (0, 0, 1). A plain value.
struct Transform {
    double a = 1;
    double b = 0;
    double tx = 0;
    double c = 0;
    double d = 1;
    double ty = 0;

    // A transform read as a translation after an orientation after a scaling.
    struct Decomposition {
        double scaleX = 1;
        double scaleY = 1;
        Rotation orientation = Rotation::Rotate0;
        double tx = 0;
        double ty = 0;
    };

    static Transform identity();
    static Transform translation(Point offset);
    static Transform scaling(double sx, double sy);
    // The orientation's matrix without translation; a value outside 0 to 7 gives the all-zero
    // transform.
    static Transform rotation(Rotation r);

    static Point apply(const Transform& t, Point p);
    // t × u: applies u first, then t.
    static Transform compose(const Transform& t, const Transform& u);
    // second × first: applies first, then second.
    static Transform product(const Transform& first, const Transform& second);
    // No test of the determinant: a singular transform gives non-finite coefficients.
    static Transform inverse(const Transform& t);
    // All six coefficients finite.
    static bool isFinite(const Transform& t);
    // All six coefficients within 1e-8 of each other.
    static bool equals(const Transform& first, const Transform& second);
    // Exact for axis-aligned transforms and quarter turns or diagonal flips after a scaling.
    // Any other transform is reported as an assertion failure and gives scale (1, 1) and
    // orientation 0 with its translation.
    static Decomposition decompose(const Transform& t);
    // Scales, turns and moves the source rectangle so that it covers the destination rectangle
    // exactly, the source centre on the destination centre.
    static Transform fitRect(const RectD& source, const RectD& destination, Rotation r);
    // "(a, b, tx) (c, d, ty) (0, 0, 1)" with 16 significant digits; the stream keeps that
    // precision afterwards.
    static void print(std::ostream& out, const Transform& t);
};

inline std::ostream& operator<<(std::ostream& out, const Transform& t) {
    Transform::print(out, t);
    return out;
}

} // namespace vx::sys::geometry
