/*
 * Checks how display rectangles are moved into one connected arrangement, and the distance and
 * side calculations for them. The layouter changes the rectangles in place through pointers, and
 * the tests then read their positions back in list order. Where there is a primary, it ends at the
 * origin and the others are drawn up against it or against one another. Coordinates at the ends of
 * the 32-bit range show that the arithmetic does not overflow.
 */
#include "setup/support/display/Layouter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vx::sys::display {
namespace {

// A rectangle that only knows where it is.
class LayoutTestRect : public IDisplayRect {
public:
    LayoutTestRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   bool primary)
        : position_{x, y}, size_{width, height}, primary_(primary) {}
    bool isPrimary() const override { return primary_; }
    DisplaySize size() const override { return size_; }
    DisplayPosition position() const override { return position_; }
    void setPosition(DisplayPosition position) override { position_ = position; }
    std::string toString(unsigned) const override { return "rect"; }

private:
    DisplayPosition position_;
    DisplaySize size_;
    bool primary_;
};

// The two lists run in parallel: expected[i] is the final position of rects[i], in the order given
// and not in the order of placing.
struct LayoutCase {
    const char* name;
    std::vector<LayoutTestRect> rects;
    std::vector<DisplayPosition> expected;
};

// A gap closes along the axis where it lies and the other coordinate is kept: from (100, -2000) a
// display 720 high comes down to y = -720, so that its lower edge rests on the primary at y = 0.
// The third display at (2500, 1500) rises to y = 1080 because the second one, spanning x from 1920
// to 3840, is above it.
TEST(Layouter, ArrangesAroundA1920x1080Primary) {
    // With the primary at (500, 500), a display at (1920, 0) has the offset (1420, -500); that
    // overlaps the primary by 500 columns, so it is pushed right to 1920. Without a primary, the
    // display at (300, 200) becomes the origin and 2220 - 300 gives 1920.
    const std::vector<LayoutCase> cases = {
        {"side by side",
         {{0, 0, 1920, 1080, true}, {1920, 0, 1920, 1080, false}},
         {{0, 0}, {1920, 0}}},
        {"overlapping by 20 columns",
         {{0, 0, 1920, 1080, true}, {1900, 0, 1920, 1080, false}},
         {{0, 0}, {1920, 0}}},
        {"floating to the right",
         {{0, 0, 1920, 1080, true}, {2500, 0, 1920, 1080, false}},
         {{0, 0}, {1920, 0}}},
        {"off the bottom-right corner",
         {{0, 0, 1920, 1080, true}, {2500, 1500, 1920, 1080, false}},
         {{0, 0}, {1920, 1080}}},
        {"below the box, resting on the second",
         {{0, 0, 1920, 1080, true}, {1920, 0, 1920, 1080, false}, {2500, 1500, 1920, 1080, false}},
         {{0, 0}, {1920, 0}, {2500, 1080}}},
        {"a primary not first in the list",
         {{1920, 0, 1920, 1080, false}, {500, 500, 1920, 1080, true}},
         {{1920, -500}, {0, 0}}},
        {"no primary",
         {{300, 200, 1920, 1080, false}, {2220, 200, 1920, 1080, false}},
         {{0, 0}, {1920, 0}}},
        {"the same place",
         {{0, 0, 1920, 1080, true}, {0, 0, 1920, 1080, false}},
         {{0, 0}, {0, 1080}}},
        {"above, hanging from the primary",
         {{0, 0, 1920, 1080, true}, {100, -2000, 1280, 720, false}},
         {{0, 0}, {100, -720}}},
    };
    // Taken by value because the layout moves the rectangles, while the table is const.
    for (LayoutCase c : cases) {
        std::vector<IDisplayRect*> rects;
        for (LayoutTestRect& rect : c.rects)
            rects.push_back(&rect);
        Layouter().layout(rects, false);
        for (std::size_t at = 0; at < c.rects.size(); ++at) {
            EXPECT_EQ(c.rects[at].position(), c.expected[at])
                << c.name << ", display " << at << " at " << c.rects[at].position();
        }
    }
}

TEST(Layouter, ACoincidentRectangleStaysWhenAllowed) {
    LayoutTestRect primary(0, 0, 1920, 1080, true);
    LayoutTestRect same(0, 0, 1920, 1080, false);
    // The flag is the only difference from the table's row for the same place, where the second
    // rectangle is moved down to (0, 1080).
    Layouter().layout({&primary, &same}, true);
    EXPECT_EQ(same.position(), (DisplayPosition{0, 0}));
}

TEST(Layouter, DistancesAndSides) {
    const LayoutRect a{0, 0, 100, 100};
    EXPECT_EQ(rectDistance(a, {100, 0, 50, 50}), 0);
    EXPECT_EQ(rectDistance(a, {0, 100, 50, 50}), 0);
    // The vertical ranges overlap, so only the horizontal gap counts: 130 - 100 = 30.
    EXPECT_EQ(rectDistance(a, {130, 10, 50, 50}), 30);
    // Gaps of 30 and 40 on the two axes give the diagonal, the root of 900 + 1600.
    EXPECT_EQ(rectDistance(a, {130, 140, 50, 50}), 50);
    // Sides are numbered as seen from the first rectangle: 1 top, 2 bottom, 3 left, 4 right, and 0
    // for none.
    EXPECT_EQ(touchingSide(a, {-50, 0, 50, 50}), 3);
    EXPECT_EQ(touchingSide(a, {100, 0, 50, 50}), 4);
    EXPECT_EQ(touchingSide(a, {0, -50, 50, 50}), 1);
    EXPECT_EQ(touchingSide(a, {0, 100, 50, 50}), 2);
    // Only a corner.
    EXPECT_EQ(touchingSide(a, {100, 100, 50, 50}), 0);
    EXPECT_EQ(touchingSide(a, {-50, -50, 50, 50}), 0);
    // Far apart at the ends of the 32-bit range, without overflow.
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    // On each axis the gap runs from low + 1 to high, about 4.29 billion, which no 32-bit integer
    // holds. The tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(static_cast<double>(rectDistance({low, low, 1, 1}, {high, high, 1, 1})),
                std::sqrt(2.0) * static_cast<double>(high - low - 1), 2.0);
}

TEST(Layouter, RectanglesAtTheEndsOfTheRangeDoNotOverflow) {
    constexpr std::int32_t high = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
    LayoutTestRect primary(low, low, high, high, true);
    // Its right edge lies beyond the 32-bit range, and so does its offset from the primary: high -
    // 10 - low is 4294967285.
    LayoutTestRect far(high - 10, high - 10, high, high, false);
    LayoutTestRect other(0, low, high, 100, false);
    Layouter().layout({&primary, &far, &other}, false);
    EXPECT_EQ(primary.position(), (DisplayPosition{0, 0}));
}

} // namespace
} // namespace vx::sys::display
