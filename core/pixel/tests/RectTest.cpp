/*
 * Checks the arithmetic on rectangles given as left, top, width and height: shared part, enclosing
 * box, emptiness and shifting. The first two run from tables of cases, each pair in both orders,
 * since the result must not depend on which rectangle comes first. Extreme coordinates check that
 * edges beyond the 32-bit range don't wrap.
 */
#include "core/pixel/geometry/Rect.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using vx::sys::geometry::enclosing;
using vx::sys::geometry::intersect;
using vx::sys::geometry::isEmpty;
using vx::sys::geometry::RectL;
using vx::sys::geometry::shifted;

constexpr std::int32_t maxInt = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t minInt = std::numeric_limits<std::int32_t>::min();

struct IntersectCase {
    const char* what;
    RectL first;
    RectL second;
    RectL expected;
};

TEST(Rect, IntersectKeepsTheSharedPartAndAnEmptyResultAtTheLargerEdges) {
    // If either axis has nothing in common, both sizes become 0 while the corner stays at the
    // larger left and the larger top: the pair apart in y only gives {2, 20, 0, 0}. In the last
    // case the right edge is minInt + maxInt = -1, so columns -5 to -2 remain, 4 of them.
    const IntersectCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 6, 10, 10}, {5, 6, 5, 4}},
        {"containment", {0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        {"containment, other order", {10, 20, 30, 40}, {0, 0, 100, 100}, {10, 20, 30, 40}},
        {"the same", {3, 4, 5, 6}, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {"touching left and right", {0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 0}},
        {"touching top and bottom", {0, 10, 10, 10}, {0, 0, 10, 10}, {0, 10, 0, 0}},
        {"touching corners", {0, 0, 10, 10}, {10, 10, 5, 5}, {10, 10, 0, 0}},
        {"apart in x only", {0, 0, 10, 10}, {20, 2, 10, 5}, {20, 2, 0, 0}},
        {"apart in y only", {0, 0, 10, 10}, {2, 20, 5, 10}, {2, 20, 0, 0}},
        {"zero width inside", {0, 0, 10, 10}, {5, 5, 0, 3}, {5, 5, 0, 0}},
        {"zero height inside", {5, 5, 3, 0}, {0, 0, 10, 10}, {5, 5, 0, 0}},
        {"negative width", {0, 0, 10, 10}, {8, 2, -5, 4}, {8, 2, 0, 0}},
        {"negative height", {4, 6, 3, -2}, {0, 0, 10, 10}, {4, 6, 0, 0}},
        {"both empty", {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"negative coordinates", {-20, -20, 15, 30}, {-10, -30, 30, 15}, {-10, -20, 5, 5}},
        // Edges past the 32-bit range are worked out without wrapping.
        {"right edge past the range",
         {maxInt - 10, 0, 100, 10},
         {0, 0, maxInt, 10},
         {maxInt - 10, 0, 10, 10}},
        {"the whole range", {minInt, minInt, maxInt, maxInt}, {-5, -5, 10, 10}, {-5, -5, 4, 4}},
    };
    for (const IntersectCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(intersect(c.first, c.second), c.expected);
        EXPECT_EQ(intersect(c.second, c.first), c.expected);
        // An empty result has width 0 even when only the rows miss each other, so the width alone
        // tells.
        EXPECT_EQ(isEmpty(c.expected), c.expected.width == 0);
    }
}

TEST(Rect, EnclosingTakesTheOuterEdgesOfBothEvenOfAnEmptyOne) {
    // Left is the smaller x as given, even for a negative width: {-4, 2, -3, 4} has edges -4 and
    // -7, so the box runs from -4 to 10, which is 14 wide. In the last case the right edge is
    // maxInt + 90; only the width, 110, has to fit.
    const IntersectCase cases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 6, 10, 10}, {0, 0, 15, 16}},
        {"containment", {0, 0, 100, 100}, {10, 20, 30, 40}, {0, 0, 100, 100}},
        {"apart", {0, 0, 10, 10}, {20, 30, 5, 5}, {0, 0, 25, 35}},
        {"negative coordinates", {-20, -20, 15, 30}, {-10, -30, 30, 15}, {-20, -30, 40, 40}},
        // Boxes that start from {0, 0, 0, 0} hold the origin: an empty rectangle counts by its
        // edges.
        {"from the empty origin", {0, 0, 0, 0}, {64, 16, 64, 16}, {0, 0, 128, 32}},
        {"a negative width reaching left", {0, 0, 10, 10}, {-4, 2, -3, 4}, {-4, 0, 14, 10}},
        {"right edge past the range",
         {maxInt - 10, 0, 100, 10},
         {maxInt - 20, 0, 5, 5},
         {maxInt - 20, 0, 110, 10}},
    };
    for (const IntersectCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(enclosing(c.first, c.second), c.expected);
        EXPECT_EQ(enclosing(c.second, c.first), c.expected);
    }
}

// A negative size counts as empty just like 0.
TEST(Rect, EmptyMeansNoColumnOrNoRowAndShiftingKeepsTheSize) {
    EXPECT_FALSE(isEmpty({0, 0, 1, 1}));
    EXPECT_TRUE(isEmpty({0, 0, 0, 5}));
    EXPECT_TRUE(isEmpty({0, 0, 5, 0}));
    EXPECT_TRUE(isEmpty({0, 0, -1, 5}));
    EXPECT_TRUE(isEmpty({0, 0, 5, -1}));
    EXPECT_EQ(shifted({1, 2, 3, 4}, -5, 7), (RectL{-4, 9, 3, 4}));
}

} // namespace
