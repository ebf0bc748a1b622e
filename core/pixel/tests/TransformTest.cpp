/*
 * Checks the 2 x 3 affine transform and the rectangle helpers that go with it. Matrices are
 * written row by row, each row ending in its translation, so x' = a·x + b·y + tx. The orientation
 * tests hold the matrix, point and rectangle forms against each other, and later tests build on
 * that agreement to check composition, inversion, decomposition and fitting. The geometry tests
 * fix how fractional rectangles become whole pixels, including the tolerance and the empty or
 * negative sizes that can come out.
 */
#include "core/pixel/geometry/Transform.h"
#include "core/pixel/geometry/Geometry.h"
#include "core/sys/assert/AssertRecorder.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace vx::sys::geometry {
namespace {

// Compares through Transform::equals and so with its tolerance; rounding noise from a product or
// an inverse does not fail a test.
void expectTransform(const Transform& expected, const Transform& actual) {
    EXPECT_TRUE(Transform::equals(expected, actual))
        << "expected " << expected << "\n  actual " << actual;
}

TEST(Transform, OrientationMatricesMapPointsAsTheirTable) {
    struct Case {
        Rotation rotation;
        Transform matrix;
        Point image; // of (2, 5)
    };
    // The point (2, 5) has eight different images under these entries, so no two orientations can
    // be confused without a failure.
    const Case cases[] = {
        {Rotation::Rotate0, {1, 0, 0, 0, 1, 0}, {2, 5}},
        {Rotation::Rotate90, {0, 1, 0, -1, 0, 0}, {5, -2}},
        {Rotation::Rotate180, {-1, 0, 0, 0, -1, 0}, {-2, -5}},
        {Rotation::Rotate270, {0, -1, 0, 1, 0, 0}, {-5, 2}},
        {Rotation::HorizontalFlip, {-1, 0, 0, 0, 1, 0}, {-2, 5}},
        {Rotation::VerticalFlip, {1, 0, 0, 0, -1, 0}, {2, -5}},
        {Rotation::DiagonalFlipTRBL, {0, 1, 0, 1, 0, 0}, {5, 2}},
        {Rotation::DiagonalFlipTLBR, {0, -1, 0, -1, 0, 0}, {-5, -2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rotationText(c.rotation));
        expectTransform(c.matrix, Transform::rotation(c.rotation));
        EXPECT_EQ(c.image, Transform::apply(Transform::rotation(c.rotation), {2, 5}));
        EXPECT_EQ(c.image, rotatePoint({2, 5}, c.rotation));
    }
    // Fixes the sense of the quarter turn: the positive x axis goes to negative y.
    EXPECT_EQ((Point{0, -1}), Transform::apply(Transform::rotation(Rotation::Rotate90), {1, 0}));
}

TEST(Transform, OrientationOutsideTheTableIsZeroAsMatrixButIdentityForPointsAndRects) {
    const auto outside = static_cast<Rotation>(8);
    // The zero matrix sends every point to the origin, while the direct functions return their
    // input, so callers that may hold a value outside the table get different results from the two
    // routes.
    expectTransform({0, 0, 0, 0, 0, 0}, Transform::rotation(outside));
    EXPECT_EQ((Point{3, 4}), rotatePoint({3, 4}, outside));
    EXPECT_EQ((RectD{1, 2, 3, 4}), rotateRect({1, 2, 3, 4}, outside));
    EXPECT_TRUE(rotationText(outside).empty());
}

TEST(Transform, InverseRotationUndoesEachOrientation) {
    for (int r = 0; r < rotationCount; ++r) {
        const auto rotation = static_cast<Rotation>(r);
        SCOPED_TRACE(r);
        // The quarter turns 1 and 3 undo each other; a half turn and the mirrorings are their own
        // inverse. That makes the table easy to get wrong in just those two entries, which are
        // checked by name below.
        expectTransform(Transform::identity(),
                        Transform::compose(Transform::rotation(inverseRotation[r]),
                                           Transform::rotation(rotation)));
        EXPECT_EQ(rotation, parseRotation(rotationText(rotation)));
    }
    EXPECT_EQ(Rotation::Rotate270, inverseRotation[1]);
    EXPECT_EQ(Rotation::Rotate90, inverseRotation[3]);
    // Parsing respects case, so only the exact text that rotationText gives is certain to come
    // back as its orientation.
    EXPECT_FALSE(parseRotation("horizontalflip"));
}

TEST(Transform, RotateRectMatchesTheMatrixOnBothCorners) {
    const RectD rect{1, 2, 3, 5};
    for (int r = 0; r < rotationCount; ++r) {
        const auto rotation = static_cast<Rotation>(r);
        SCOPED_TRACE(r);
        const Transform t = Transform::rotation(rotation);
        // Two opposite corners suffice because these matrices keep edges parallel to the axes. For
        // orientation 1 the corners (1, 2) and (4, 7) map to (2, -1) and (7, -4), which span (2,
        // -4, 5, 3).
        const RectD expected =
            normalizeRect(Transform::apply(t, {rect.x, rect.y}),
                          Transform::apply(t, {rect.x + rect.width, rect.y + rect.height}));
        EXPECT_EQ(expected, rotateRect(rect, rotation));
    }
}

TEST(Transform, ComposeAppliesTheSecondFirstAndProductTheFirstFirst) {
    const Transform move = Transform::translation({1, 0});
    const Transform grow = Transform::scaling(2, 2);
    // The product moves 0 to 1 and then doubles it to 2; the composition doubles 0 first and then
    // moves it to 1.
    EXPECT_EQ((Point{2, 0}), Transform::apply(Transform::product(move, grow), {0, 0}));
    EXPECT_EQ((Point{1, 0}), Transform::apply(Transform::compose(move, grow), {0, 0}));
}

TEST(Transform, InverseUndoesARegularTransformAndDegeneratesForASingularOne) {
    const Transform t{0, -2, 7, 0.5, 0, -3};
    expectTransform(Transform::identity(), Transform::compose(Transform::inverse(t), t));
    // The determinant is 1·4 - 2·2 = 0. The inverse neither throws nor falls back to identity, so
    // a caller must test the result for finite values.
    const Transform singular = Transform::inverse({1, 2, 3, 2, 4, 6});
    EXPECT_FALSE(std::isfinite(singular.a));
    EXPECT_FALSE(std::isfinite(singular.tx));
}

TEST(Transform, EqualsToleratesExactlyOneHundredMillionth) {
    // The limit itself still counts as equal. Comparing with zero keeps the difference exact, so
    // rounding cannot blur the boundary.
    EXPECT_TRUE(Transform::equals({0, 0, 0, 0, 0, 0}, {1e-8, 0, 0, 0, 0, -1e-8}));
    EXPECT_FALSE(Transform::equals({0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 2e-8}));
    EXPECT_FALSE(Transform::equals(Transform::identity(), Transform::rotation(Rotation::Rotate90)));
}

TEST(Transform, DecomposeReadsScaleOrientationAndTranslation) {
    const os::testing::ScopedSystemRoot root;
    assertion::AssertRecorder asserts;
    struct Case {
        Transform t;
        double sx, sy;
        Rotation orientation;
        std::size_t reports;
    };
    // The factors belong to the source axes and come out positive, with signs and swaps left to
    // the orientation. In the second case x' = 0.5·y + 7 and y' = -2·x + 9, so scaleX is 2
    // although it acts along the target's y axis.
    const Case cases[] = {
        {{-2, 0, 7, 0, 3, 9}, 2, 3, Rotation::HorizontalFlip, 0},
        {{0, 0.5, 7, -2, 0, 9}, 2, 0.5, Rotation::Rotate90, 0},
        {{2, 0, 7, 0, -3, 9}, 2, 3, Rotation::VerticalFlip, 0},
        {{-2, 0, 7, 0, -3, 9}, 2, 3, Rotation::Rotate180, 0},
        {{0, -1, 7, 4, 0, 9}, 4, 1, Rotation::Rotate270, 0},
        {{0, 1, 7, 4, 0, 9}, 4, 1, Rotation::DiagonalFlipTRBL, 0},
        {{0, -1, 7, -4, 0, 9}, 4, 1, Rotation::DiagonalFlipTLBR, 0},
        // A shear or a general rotation fits none of the forms: reported, then unit scale with
        // the translation kept.
        {{1, 0.5, 7, 0, 1, 9}, 1, 1, Rotation::Rotate0, 1},
        {{0.6, -0.8, 7, 0.8, 0.6, 9}, 1, 1, Rotation::Rotate0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.t);
        // The recorder adds up over the loop, so it is emptied to make the count belong to this
        // case alone.
        asserts.clear();
        const Transform::Decomposition d = Transform::decompose(c.t);
        EXPECT_EQ(c.sx, d.scaleX);
        EXPECT_EQ(c.sy, d.scaleY);
        EXPECT_EQ(c.orientation, d.orientation);
        EXPECT_EQ(7, d.tx);
        EXPECT_EQ(9, d.ty);
        EXPECT_EQ(c.reports, asserts.count());
    }
    for (int r = 0; r < rotationCount; ++r) {
        const Transform::Decomposition d =
            Transform::decompose(Transform::rotation(static_cast<Rotation>(r)));
        EXPECT_EQ(static_cast<Rotation>(r), d.orientation);
        EXPECT_EQ(1, d.scaleX);
        EXPECT_EQ(1, d.scaleY);
    }
}

TEST(Transform, FitRectMapsTheSourceOntoTheDestinationInEveryOrientation) {
    // The turn alone sends (100, 50) to (50, -100), so a shift of 100 in y brings the result into
    // the destination; the sizes already match and the scale stays 1.
    const Transform quarter =
        Transform::fitRect({0, 0, 100, 50}, {0, 0, 50, 100}, Rotation::Rotate90);
    EXPECT_EQ((Point{0, 100}), Transform::apply(quarter, {0, 0}));
    EXPECT_EQ((Point{50, 0}), Transform::apply(quarter, {100, 50}));
    EXPECT_EQ(1, Transform::decompose(quarter).scaleX);

    const RectD source{10, 20, 64, 48};
    for (int r = 0; r < rotationCount; ++r) {
        const auto rotation = static_cast<Rotation>(r);
        SCOPED_TRACE(r);
        // These orientations exchange the axes, so the destination's sides are exchanged too. The
        // factors are then 128 / 64 = 2 and 24 / 48 = 0.5 in each case.
        const bool turned = r == 1 || r == 3 || r == 6 || r == 7;
        const RectD destination = turned ? RectD{-5, 7, 24, 128} : RectD{-5, 7, 128, 24};
        const Transform t = Transform::fitRect(source, destination, rotation);
        EXPECT_EQ((RectL{-5, 7, static_cast<std::int32_t>(destination.width),
                         static_cast<std::int32_t>(destination.height)}),
                  transformRect(t, {10, 20, 64, 48}));
        const Transform::Decomposition d = Transform::decompose(t);
        EXPECT_EQ(rotation, d.orientation);
        // (42, 44) is the middle of the source, and it must meet the middle of the destination:
        // (-5 + 64, 7 + 12) = (59, 19), or (7, 71) when turned.
        const Point centre = Transform::apply(t, {42, 44});
        EXPECT_NEAR(turned ? 7 : 59, centre.x, 1e-9);
        EXPECT_NEAR(turned ? 71 : 19, centre.y, 1e-9);
    }
}

TEST(Geometry, SnapsRectanglesToPixelsWithTolerance) {
    struct Case {
        RectD rect;
        RectL outer;
        RectL inner;
    };
    // An edge within about a hundred-thousandth of a whole number snaps to it, as 0.999995 does to
    // 1, but -3.0001 does not. The inner rectangle can come out empty or negative: from 0.2 to 0.7
    // its left edge is 1 and its right edge 0, giving width -1.
    const Case cases[] = {
        {{0.999995, 0, 2.000004, 1}, {1, 0, 2, 1}, {1, 0, 2, 1}},
        {{-0.5, -1, 1, 1}, {-1, -1, 2, 1}, {0, -1, 0, 1}},
        {{0.2, 0, 0.5, 1}, {0, 0, 1, 1}, {1, 0, -1, 1}},
        {{1.5, 2.5, 3, 2}, {1, 2, 4, 3}, {2, 3, 2, 1}},
        {{-3.000004, -0.999996, 2.000008, 0.999992}, {-3, -1, 2, 1}, {-3, -1, 2, 1}},
        {{-3.0001, -7.25, 1, 0.5}, {-4, -8, 2, 2}, {-3, -7, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect);
        EXPECT_EQ(c.outer, outerRect(c.rect));
        EXPECT_EQ(c.inner, innerRect(c.rect));
    }
}

TEST(Geometry, NormalizeRectSpansBothCorners) {
    EXPECT_EQ((RectD{1, 2, 3, 4}), normalizeRect({1, 2}, {4, 6}));
    EXPECT_EQ((RectD{1, 2, 3, 4}), normalizeRect({4, 6}, {1, 2}));
    EXPECT_EQ((RectD{1, 2, 3, 4}), normalizeRect({4, 2}, {1, 6}));
}

TEST(Geometry, TransformRectEnclosesTheMappedRectangle) {
    EXPECT_EQ((RectL{-4, -3, 4, 3}),
              transformRect(Transform::rotation(Rotation::Rotate180), {0, 0, 4, 3}));
    // Horizontally the result runs from 5.25 to 6.75 and is widened to 5 and 7; vertically it runs
    // from 6 to 8 and needs no widening.
    EXPECT_EQ((RectL{5, 6, 2, 2}),
              transformRect(Transform::compose(Transform::translation({5.25, 6}),
                                               Transform::scaling(0.5, 0.5)),
                            {0, 0, 3, 4}));
}

TEST(Transform, PrintsRowsWithSixteenDigits) {
    std::ostringstream out;
    out << Transform{1, 0, 0.5, 1.0 / 3, 1, -2};
    EXPECT_EQ("(1, 0, 0.5) (0.3333333333333333, 1, -2) (0, 0, 1)", out.str());
    // Printing leaves the stream's precision at 16, so numbers written to it afterwards are
    // affected as well.
    EXPECT_EQ(16, out.precision());
}

} // namespace
} // namespace vx::sys::geometry
