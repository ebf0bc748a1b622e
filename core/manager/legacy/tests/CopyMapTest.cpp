/*
 * Tests the map that tells a device window how to bring each area up to date. A cell holds a kind
 * and a displacement: 0 leaves the area alone, 1 copies it from the position minus the
 * displacement, and 2 draws it from the surface. The first tests check how damage, pans and page
 * changes alter the cells; the later ones check which draws and copies reach a recording device,
 * with two pages and with one, and in what order.
 */
#include "core/manager/legacy/CopyMap.h"
#include "core/manager/legacy/tests/RecordingDraw.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vx::nazo {

struct CopyMapTestAccess {
    // Kept 64-bit: a long scroll records far more than 2^31 pixels.
    static std::int64_t copiedArea(const CopyMap& object) { return object.copiedArea_; }
};

} // namespace vx::nazo

using namespace vx;
using namespace vx::nazo;
using vx::nazo::test::RecordingDraw;
using Strings = std::vector<std::string>;
using sys::geometry::RectL;
using sys::geometry::Transform;

namespace copy_map_test {

// The point must lie inside the map's bounds, since the located cell is used unchecked.
CopyCell at(const CopyMap& map, std::int32_t x, std::int32_t y) {
    return map.map().locate(x, y).cell->value;
}

// A blank 100 by 100 picture of 16-bit pixels, 200 bytes a row. The pixels are declared first
// because the surface's initializer reads their address.
struct Picture {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(100 * 100, 0);
    std::unique_ptr<sys::Surface> surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 200, 100, 100,
                           sys::FourCC("NM16"), Transform::identity());
};

// Damage that is clean over the bounds except for one area holding the given cell.
sys::DamageMap damageOf(const RectL& bounds, const RectL& area, const sys::DamageCell& cell) {
    sys::DamageMap map;
    map.reset(bounds, {0, 0, 0});
    map.paint(area, cell);
    return map;
}

// Records copies until the single-page procedure copies on the device.
void passThreshold(CopyMap& map) {
    // Counts 100 * 60 = 6000 pixels, past the threshold of 5000. resetUnchanged then clears the
    // cells but keeps the count, so the next single-page draw may copy.
    map.addCopyRect({0, 0, 100, 60}, {0, 0});
    ASSERT_GE(CopyMapTestAccess::copiedArea(map), CopyMap::CopyThreshold);
    map.resetUnchanged();
}

} // namespace copy_map_test

using namespace copy_map_test;

// After a page change the other page lacks what was just drawn, so a draw becomes a copy in place;
// what was copied is then equal on both pages. Displacements are dropped, as they applied to the
// finished frame.
TEST(CopyMap, AdvancePageTurnsDrawsIntoCopiesAndCopiesIntoNothing) {
    struct Case {
        CopyCell before, after;
    } cases[] = {{{2, 0, 0}, {1, 0, 0}},
                 {{2, 4, 5}, {1, 0, 0}},
                 {{1, 3, -4}, {1, 0, 0}},
                 {{1, 0, 0}, {0, 0, 0}},
                 {{0, 0, 0}, {0, 0, 0}}};
    for (const Case& c : cases) {
        CopyMap map({0, 0, 10, 10}, c.before);
        map.advancePage();
        EXPECT_EQ(at(map, 5, 5), c.after) << c.before.kind << " " << c.before.dx;
    }
}

TEST(CopyMap, AMoveWhoseSourceLeavesTheWindowIsDrawnThereAndCopiedElsewhere) {
    CopyMap map({0, 0, 100, 100}, {0, 0, 0});
    // Content moved 10 to the right: the first 10 columns came from outside the window.
    map.applyDamage(damageOf({0, 0, 100, 100}, {0, 0, 40, 20}, {1, 10, 0}), {0, 0, 100, 100},
                    {0, 0});
    // Column 5 would read column -5, outside the window; column 15 reads column 5 and can be
    // copied.
    EXPECT_EQ(at(map, 5, 5), (CopyCell{2, 0, 0}));
    EXPECT_EQ(at(map, 15, 5), (CopyCell{1, 10, 0}));
    EXPECT_EQ(at(map, 39, 19), (CopyCell{1, 10, 0}));
    EXPECT_EQ(at(map, 50, 50), (CopyCell{0, 0, 0}));
    // Of the 40 moved columns, the 10 that are drawn do not count.
    EXPECT_EQ(CopyMapTestAccess::copiedArea(map), 30 * 20);
}

TEST(CopyMap, CopiesComposeAndAPanTurnsCleanAreasIntoCopies) {
    CopyMap map({0, 0, 100, 100}, {1, 0, 0});
    map.applyDamage(damageOf({0, 0, 100, 100}, {0, 0, 100, 90}, {1, 0, -10}), {0, 0, 100, 100},
                    {0, 0});
    // Row 50 reads row 60, and even the last moved row, 89, reads row 99, so the whole area stays
    // a copy.
    EXPECT_EQ(at(map, 50, 50), (CopyCell{1, 0, -10}));
    EXPECT_EQ(at(map, 50, 95), (CopyCell{1, 0, 0}));
    EXPECT_GT(CopyMapTestAccess::copiedArea(map), 0);

    map.shiftOrigin({0, 5});
    // The pan adds to the earlier move: row 50 now reads row 65. Row 97 would need row 102, which
    // was never on the screen.
    EXPECT_EQ(at(map, 50, 50), (CopyCell{1, 0, -15}));
    EXPECT_EQ(at(map, 50, 97), (CopyCell{2, 0, 0})) << "what comes into view is drawn";
    EXPECT_EQ(CopyMapTestAccess::copiedArea(map), 0);

    CopyMap clean({0, 0, 100, 100}, {0, 0, 0});
    clean.shiftOrigin({3, -2});
    // The displacement is the pan negated: the pixel at 50,50 was at 53,48 before.
    EXPECT_EQ(at(clean, 50, 50), (CopyCell{1, -3, 2}));
}

TEST(CopyMap, ASourceCellOutsideTheThreeValuesIsRejected) {
    CopyMap map({0, 0, 100, 100}, {0, 0, 0});
    map.map().paint({20, 20, 10, 10}, {3, 0, 0});
    try {
        map.addCopyRect({20, 20, 10, 10}, {50, 50});
        FAIL() << "no throw";
    } catch (const char* text) {
        // The map throws a plain string, so a handler for std::exception would not catch it.
        EXPECT_STREQ(text, "bad op in addCopyRect");
    }
    EXPECT_NO_THROW(map.addCopyRect({60, 60, 10, 10}, {0, 0})) << "only cells read are checked";
}

TEST(CopyMap, TwoPagesCopyFromTheShownPageAndDrawWhatChanged) {
    Picture picture;
    RecordingDraw device;
    device.shownPage = 1;
    CopyMap map({0, 0, 100, 100}, {1, 0, 0});
    map.map().paint({0, 0, 100, 10}, {2, 0, 0});
    map.map().paint({0, 50, 100, 50}, {0, 0, 0});
    map.drawDoubleBuffered(device, Transform::translation({5, 7}), {0, 0, 100, 100},
                           *picture.surface, 200);
    // Rows 0-9 are drawn, rows 10-49 copied from the shown page at the same place and rows 50-99
    // left alone, all moved by the transform's 5,7.
    EXPECT_EQ(device.ops, (Strings{"draw 5,7,100,10 q200", "copy 5,17,100,40 from 5,17 page 1"}));
}

TEST(CopyMap, OnePageDrawsMovedContentUntilFiveThousandPixelsWereCopied) {
    Picture picture;
    RecordingDraw device;
    CopyMap map({0, 0, 100, 100}, {1, 0, 0});
    map.applyDamage(damageOf({0, 0, 100, 100}, {0, 0, 100, 40}, {1, 0, -1}), {0, 0, 100, 100},
                    {0, 0});
    // 100 * 40 = 4000 pixels stay below the threshold, so the moved rows are drawn although their
    // cells say copy.
    ASSERT_LT(CopyMapTestAccess::copiedArea(map), CopyMap::CopyThreshold);
    map.drawSingleBuffered(device, Transform::identity(), {0, 0, 100, 100}, *picture.surface, 90);
    EXPECT_TRUE(device.only("copy").empty());
    // The rows below hold copies without displacement, which cost nothing on a single page because
    // the pixels are already there.
    EXPECT_EQ(device.only("draw"), (Strings{"draw 0,0,100,40 q90"}));

    map.resetUnchanged();
    map.applyDamage(damageOf({0, 0, 100, 100}, {0, 0, 100, 20}, {1, 0, -1}), {0, 0, 100, 100},
                    {0, 0});
    ASSERT_GE(CopyMapTestAccess::copiedArea(map), CopyMap::CopyThreshold) << "4000 + 2000 pixels";
    device.ops.clear();
    map.drawSingleBuffered(device, Transform::identity(), {0, 0, 100, 100}, *picture.surface, 90);
    // A displacement of -1 reads one row further down, hence the source at 0,1.
    EXPECT_EQ(device.only("copy"), (Strings{"copy 0,0,100,20 from 0,1 page -1"}));

    map.shiftOrigin({0, 1});
    EXPECT_EQ(CopyMapTestAccess::copiedArea(map), 0) << "a pan starts the count again";
}

TEST(CopyMap, OnePageScrollUpIsCopiedTopToBottomThenTheNewLinesAreDrawn) {
    Picture picture;
    RecordingDraw device;
    CopyMap map({0, 0, 100, 100}, {1, 0, 0});
    passThreshold(map);
    // The picture scrolled up by 10 lines: rows 0-89 show what was 10 lower, rows 90-99 are new.
    sys::DamageMap damage = damageOf({0, 0, 100, 100}, {0, 0, 100, 90}, {1, 0, -10});
    damage.paint({0, 90, 100, 10}, {2, 0, 0});
    map.applyDamage(damage, {0, 0, 100, 100}, {0, 0});
    map.drawSingleBuffered(device, Transform::identity(), {0, 0, 100, 100}, *picture.surface, 77);
    // The order matters: the copy reads rows 10-99, so drawing rows 90-99 first would destroy part
    // of its source.
    EXPECT_EQ(device.ops, (Strings{"copy 0,0,100,90 from 0,10 page -1", "draw 0,90,100,10 q77"}));
}

TEST(CopyMap, OnePageCopyWhoseSourceAnEarlierPassOverwroteIsDrawn) {
    Picture picture;
    RecordingDraw device;
    CopyMap map({0, 0, 100, 100}, {1, 0, 0});
    passThreshold(map);
    // Two leftward copies run in pass 1; of the two rightward ones, the one reading what a
    // leftward copy wrote must be drawn, the other is copied in pass 2.
    map.map().paint({0, 0, 20, 20}, {1, -30, 0});
    // Reads columns 30-49 of the top rows, which neither leftward copy writes.
    map.map().paint({60, 0, 20, 20}, {1, 30, 0});
    // Reads columns 0-19 of rows 40-59, exactly the area the leftward copy painted next writes in
    // pass 1.
    map.map().paint({30, 40, 20, 20}, {1, 30, 0});
    map.map().paint({0, 40, 20, 20}, {1, -10, 0});
    map.drawSingleBuffered(device, Transform::identity(), {0, 0, 100, 100}, *picture.surface, 50);
    const Strings copies = device.only("copy");
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0], "copy 0,0,20,20 from 30,0 page -1");
    EXPECT_EQ(copies[1], "copy 0,40,20,20 from 10,40 page -1");
    EXPECT_EQ(copies[2], "copy 60,0,20,20 from 30,0 page -1") << "its source was not written";
    const Strings draws = device.only("draw");
    EXPECT_NE(std::find(draws.begin(), draws.end(), "draw 30,40,20,20 q50"), draws.end())
        << "the copy whose source pass 1 overwrote is drawn";
}

TEST(CopyMap, TheCopiedAreaCountsBeyondThirtyTwoBits) {
    CopyMap map({0, 0, 50000, 50000}, {0, 0, 0});
    map.addCopyRect({0, 0, 50000, 50000}, {0, 0});
    // The area is 2,500,000,000, above the 2,147,483,647 a signed 32-bit count can hold; the first
    // factor is widened so that the expected value does not overflow either.
    EXPECT_EQ(CopyMapTestAccess::copiedArea(map), std::int64_t{50000} * 50000);
}
