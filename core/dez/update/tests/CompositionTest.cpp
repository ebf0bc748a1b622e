/*
 * Checks which surface the logic shows at each canvas pixel and which pixels it marks as damaged
 * or moved. The fixture tests apply surface operations to a logic and read its composition and
 * damage maps directly, mostly by probing single pixels. The CanvasMaps tests call the map helpers
 * on hand-made cells, without a logic. In the damage cells written out here, 1 is a move followed
 * by its x and y offsets, and 2 is damage.
 */
#include "core/dez/update/CanvasMaps.h"
#include "core/dez/update/tests/LogicFixture.h"

namespace vx::dez::update::test {
namespace {

using sys::DamageCell;
using sys::geometry::RectL;

using CompositionTest = LogicTest;

// Both surfaces are at level 0, and where they overlap, as at (7, 7), surface 1 wins over surface
// 0. The canvas is the bounding box of the two, so corners such as (12, 2) belong to it although
// no surface lies there.
TEST_F(CompositionTest, OpaqueSurfacesCoverWhatLiesBelow) {
    Picture lower(10, 10), upper(10, 10);
    show(0, lower);
    show(1, upper, 5, 5);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    logic->render();
    const sys::CompositionMap& map = state().composition();
    EXPECT_EQ(map.rect(), (RectL{0, 0, 15, 15}));
    EXPECT_EQ(surfaceAt(map, 2, 2), 0);
    EXPECT_EQ(surfaceAt(map, 7, 7), 1);
    EXPECT_EQ(surfaceAt(map, 12, 2), sys::noSurface);
    EXPECT_EQ(surfaceAt(map, 2, 12), sys::noSurface);
}

// The empty map must still have a first cell to read, and the viewer gets no frame at all.
TEST_F(CompositionTest, NoPlacedSurfaceLeavesAnEmptyCanvas) {
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    logic->render();
    EXPECT_EQ(state().composition().rect(), (RectL{0, 0, 0, 0}));
    EXPECT_EQ(state().composition().begin().cell->value, sys::noSurface);
    EXPECT_EQ(viewer.renders(), 0u);
}

// A keyed surface shows where the surface below shows the key, as that surface is placed.
TEST_F(CompositionTest, AColourKeyIsMatchedAgainstThePixelsAsTheyAreShown) {
    struct Case {
        const char* name;
        RectL lowerSource; // of the 8 x 4 lower picture
        RectL lowerPlacement;
        std::int16_t lowerRotation;
        std::uint32_t key;
        // The canvas column where the keyed surface must show, in row 0.
        std::int32_t keyedColumn;
    };
    // The key stands in column 3 of the lower picture. A source starting at column 2 shows it at 3
    // - 2 = 1, mirroring eight columns at 7 - 3 = 4, and doubling at columns 6 and 7.
    const Case cases[] = {
        {"unscaled", {0, 0, 8, 4}, {0, 0, 8, 4}, 0, 0x00FF0000, 3},
        {"high key", {0, 0, 8, 4}, {0, 0, 8, 4}, 0, 0x80FF0000, 3},
        {"scaled twice", {0, 0, 8, 4}, {0, 0, 16, 8}, 0, 0x00FF0000, 6},
        {"source rectangle", {2, 0, 6, 4}, {0, 0, 6, 4}, 0, 0x00FF0000, 1},
        {"mirrored", {0, 0, 8, 4}, {0, 0, 8, 4}, 4, 0x00FF0000, 4},
    };
    for (const Case& c : cases) {
        // Replaces the logic, so that no surface of the previous case is left in the map.
        SetUp();
        Picture lower(8, 4, 0x00000010);
        for (std::int32_t y = 0; y < 4; ++y)
            lower.at(3, y) = c.key;
        Picture keyed(16, 8, 0x00123456);
        define(0, lower);
        apply(updateOps::placeSurface(0, c.lowerSource, c.lowerPlacement, 0, noColourKey,
                                      c.lowerRotation));
        define(1, keyed);
        apply(updateOps::placeSurface(1, {0, 0, 16, 8}, {0, 0, 16, 8}, 1, c.key, 0));
        // No render comes first: applying the placements alone must bring the composition up to
        // date.
        const sys::CompositionMap& map = state().composition();
        for (std::int32_t x = 0; x < c.lowerPlacement.width; ++x) {
            const bool keyedHere =
                c.name == std::string("scaled twice") ? (x / 2 == 3) : x == c.keyedColumn;
            EXPECT_EQ(surfaceAt(map, x, 0), keyedHere ? 1 : 0) << c.name << " column " << x;
        }
        // Outside the lower surface there is no pixel to compare with the key, and the keyed
        // surface shows. The doubled case is left out because its lower surface covers all 16 x 8
        // pixels.
        if (c.lowerPlacement.width < 16) {
            EXPECT_EQ(surfaceAt(map, 15, 7), 1) << c.name << ": nothing lies below there";
        }
    }
}

TEST_F(CompositionTest, AMovedSurfaceIsTakenFromItsFormerPlace) {
    Picture picture(20, 10);
    show(0, picture, 10, 10);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    place(0, {15, 10, 20, 10});
    renderAndAnswer(viewer);
    const sys::DamageMap& damage = state().canvasDamage();
    EXPECT_EQ(damage.rect(), (RectL{15, 10, 20, 10}));
    // Each pixel comes from 5 columns to the left. Columns 15 to 19 would need 10 to 14, which lie
    // outside the new canvas rectangle, so they are damaged; column 20 takes 15 and can be moved.
    for (std::int32_t x = 15; x < 35; ++x) {
        const DamageCell expected = x < 20 ? DamageCell{2, 0, 0} : DamageCell{1, 5, 0};
        EXPECT_EQ(damageAt(damage, x, 12), expected) << "column " << x;
    }

    // place() still uses the whole 20-pixel-wide picture as source, so 19 columns mean scaling,
    // and shifting the old pixels would give a wrong picture.
    place(0, {16, 10, 19, 10});
    renderAndAnswer(viewer);
    for (const DamageArea& cell : cellsOf(state().canvasDamage()))
        EXPECT_NE(cell.value.kind, DamageCell::Moved) << "moved and resized: drawn again";
}

TEST(CanvasMaps, SmallMovedCellsAreRedrawn) {
    struct Case {
        RectL rect;
        DamageCell in;
        DamageCell out;
    };
    // A move is demoted when either side is below 8, so 7 x 20 and 20 x 7 become damage while 8 x
    // 8 stays. A move by 0, 0 is kept even at 2 x 2.
    const Case cases[] = {
        {{0, 0, 7, 20}, {1, 3, 0}, {2, 0, 0}}, {{0, 0, 20, 7}, {1, 0, 3}, {2, 0, 0}},
        {{0, 0, 8, 8}, {1, 3, 0}, {1, 3, 0}},  {{0, 0, 2, 2}, {1, 0, 0}, {1, 0, 0}},
        {{0, 0, 2, 2}, {2, 0, 0}, {2, 0, 0}},
    };
    for (const Case& c : cases) {
        DamageCell value = c.in;
        canvasMaps::demoteSmallMove(c.rect, value);
        EXPECT_EQ(value, c.out) << c.rect;
    }
}

TEST(CanvasMaps, AMoveRecordsWhereEachPixelComesFrom) {
    sys::DamageMap damage;
    damage.reset({0, 0, 40, 20}, DamageCell{});
    damage.paint({0, 0, 4, 20}, DamageCell{2, 0, 0});
    sys::DamageMap moves;
    moves.reset(damage.rect(), DamageCell{});
    // The rectangle is the source, so the destination is columns 10 to 29. Column 12 comes from
    // column 2, inside the damaged 0 to 3, and must be damaged too; column 20 comes from the
    // undamaged column 10.
    canvasMaps::moveDamage(damage, {0, 0, 20, 20}, 10, 0, moves);
    EXPECT_EQ(damageAt(moves, 5, 5), DamageCell{}) << "outside the destination";
    EXPECT_EQ(damageAt(moves, 12, 5), (DamageCell{2, 0, 0})) << "its source was damaged";
    EXPECT_EQ(damageAt(moves, 20, 5), (DamageCell{1, 10, 0}));
    EXPECT_EQ(damageAt(moves, 29, 5), (DamageCell{1, 10, 0}));
    EXPECT_EQ(damageAt(moves, 30, 5), DamageCell{});
}

} // namespace
} // namespace vx::dez::update::test
