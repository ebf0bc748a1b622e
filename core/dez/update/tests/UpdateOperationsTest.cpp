/*
 * Applies update records one at a time to the engine's logic and checks what they leave behind:
 * surface slots, stacking order, damage and composition maps, statistics, log lines and the calls
 * a recording viewer received. Several tests first show surfaces, add a viewer and complete one
 * frame, so that damage seen afterwards comes from the record under test. Tests that walk a table
 * of cases call SetUp for each one, so that log lines and statistics of one case do not count for
 * the next.
 */
#include "core/dez/update/tests/LogicFixture.h"

#include <cmath>

namespace vx::dez::update::test {
namespace {

using sys::DamageCell;
using sys::geometry::RectL;
using Strings = std::vector<std::string>;

using UpdateOperationsTest = LogicTest;

TEST_F(UpdateOperationsTest, UnusableDefinitionsAreRefusedAndWhatFollowsThemToo) {
    Picture picture(8, 8);
    struct Case {
        const char* name;
        _UpdateOp define;
    };
    // Size and address are non-zero here, so a refusal of this record cannot be put down to what
    // the first two rows of the table test.
    _UpdateOp kindZero;
    kindZero.head.kind = 0;
    kindZero.define32.width = 8;
    kindZero.define32.height = 8;
    kindZero.define32.address = 0x1000;
    const Case cases[] = {
        {"address 0", updateOps::defineSurface(0, 8, 8, "NM32", nullptr, 32)},
        {"width 0", updateOps::defineSurface(0, 0, 8, "NM32", picture.data(), 32)},
        {"unknown format", updateOps::defineSurface(0, 8, 8, "UKWN", picture.data(), 32)},
        {"32-bit address", kindZero},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_TRUE(apply(c.define)) << "the record is consumed";
        EXPECT_TRUE(apply(updateOps::wholeDamage(0, true)));
        EXPECT_TRUE(
            apply(updateOps::placeSurface(0, {0, 0, 8, 8}, {0, 0, 8, 8}, 0, noColourKey, 0)));
        EXPECT_FALSE(state().slot(0).has(SurfaceSlot::Defined)) << c.name;
        EXPECT_TRUE(state().stacking().empty()) << c.name;
        // One line for each record: the refused definition, then the damage and the placement,
        // which find no defined surface in slot 0.
        EXPECT_EQ(linesAt("ERROR", ""), 3u) << c.name;
    }
}

TEST_F(UpdateOperationsTest, SurfaceTwoHundredFiftyFiveDoesNotExist) {
    Picture picture(8, 8);
    for (const _UpdateOp& op :
         {updateOps::defineSurface(255, 8, 8, "NM32", picture.data(), 32),
          updateOps::placeSurface(255, {0, 0, 8, 8}, {0, 0, 8, 8}, 0, noColourKey, 0),
          updateOps::damage(255, {0, 0, 8, 8}), updateOps::hideSurface(255),
          updateOps::flip(255, 0), updateOps::wholeDamage(255, true)}) {
        // Cleared for every record, so that the single line expected below belongs to this record;
        // otherwise the second record would already find two.
        sys::test::clearLines();
        EXPECT_TRUE(apply(op));
        EXPECT_EQ(linesAt("ERROR", "255"), 1u) << op.head.kind;
    }
    // The target of a flip is checked as well as its source: surface 0 is valid and shown, and
    // must stay on the canvas when the flip names 255.
    show(0, picture);
    EXPECT_TRUE(apply(updateOps::flip(0, 255)));
    EXPECT_EQ(state().stacking(), std::vector<std::uint8_t>{0});
}

TEST_F(UpdateOperationsTest, TheFirstDefinitionStands) {
    Picture first(8, 8), second(16, 16);
    define(0, first);
    define(0, second);
    // Still the width of the first picture; had the second definition been taken over, this would
    // be 16.
    EXPECT_EQ(state().slot(0).surface->width, 8);
    EXPECT_EQ(linesAt("ERROR", "already defined"), 1u);
}

TEST_F(UpdateOperationsTest, PlacingAgainChangesOnlyWhatDiffers) {
    Picture picture(8, 8);
    show(0, picture);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    viewer.clearCalls();
    const std::uint32_t count = state().statistics().updateCount;
    // Rectangles, level and colour key are those already in force. A different rotation code alone
    // must neither count as an update nor reach the viewer.
    apply(updateOps::placeSurface(0, {0, 0, 8, 8}, {0, 0, 8, 8}, 0, noColourKey, 2));
    EXPECT_EQ(state().statistics().updateCount, count) << "only the rotation code differs";
    EXPECT_TRUE(viewer.calls().empty());

    const sys::Surface* before = viewer.view(0);
    // The delta adds up from the last completed frame, not from the previous record: x goes from 0
    // to 3 to 5 and y from 0 to 4, giving {5, 4}. The content stays clean because the surface only
    // moved, but the viewer is handed a view for each placement, hence two addSurface calls.
    apply(updateOps::placeSurface(0, {0, 0, 8, 8}, {3, 4, 8, 8}, 0, noColourKey, 0));
    apply(updateOps::placeSurface(0, {0, 0, 8, 8}, {5, 4, 8, 8}, 0, noColourKey, 0));
    EXPECT_EQ(state().slot(0).moveDelta, (MoveDelta{5, 4, 0, 0}));
    EXPECT_EQ(damageAt(state().slot(0).damage, 0, 0).kind, DamageCell::Clean);
    EXPECT_EQ(viewer.callNames(), (Strings{"addSurface", "addSurface"}));
    // Only the addresses are compared; the earlier view has been replaced and must not be read
    // through this pointer.
    EXPECT_NE(viewer.view(0), before);
    EXPECT_EQ(state().slot(0).view->transform().tx, 5);
}

TEST_F(UpdateOperationsTest, RotationCodesKeepTheirFlip) {
    struct Case {
        std::int16_t code;
        // For codes 0 to 3, a * d - b * c is 1, a pure turn; for 4 to 7 it is -1, which marks a
        // flip. Codes 1 and 3 are each other's inverse, so swapping their rows is the mistake this
        // table catches.
        double a, b, c, d;
    };
    // A source turned one way is shown by the opposite turn; flips are their own opposite.
    const Case cases[] = {
        {0, 1, 0, 0, 1},  {1, 0, -1, 1, 0}, {2, -1, 0, 0, -1}, {3, 0, 1, -1, 0},
        {4, -1, 0, 0, 1}, {5, 1, 0, 0, -1}, {6, 0, 1, 1, 0},   {7, 0, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        Picture picture(8, 8);
        define(0, picture);
        apply(updateOps::placeSurface(0, {0, 0, 8, 8}, {0, 0, 8, 8}, 0, noColourKey, c.code));
        const sys::geometry::Transform& t = state().slot(0).view->transform();
        EXPECT_NEAR(t.a, c.a, 1e-9) << c.code;
        EXPECT_NEAR(t.b, c.b, 1e-9) << c.code;
        EXPECT_NEAR(t.c, c.c, 1e-9) << c.code;
        EXPECT_NEAR(t.d, c.d, 1e-9) << c.code;
    }
}

TEST_F(UpdateOperationsTest, SurfacesStackByLevelNewestOnTop) {
    Picture picture(8, 8);
    show(0, picture, 0, 0, 0);
    show(1, picture, 0, 0, 5);
    show(2, picture, 0, 0, 5);
    EXPECT_EQ(state().stacking(), (std::vector<std::uint8_t>{0, 1, 2}));
    // Level 2 lies between 0 and 5, so surface 3 goes above surface 0 but below 1 and 2, although
    // it is the newest of all.
    show(3, picture, 0, 0, 2);
    EXPECT_EQ(state().stacking(), (std::vector<std::uint8_t>{0, 3, 1, 2}));
    // Raising surface 0 to level 5 lifts it over surface 3 but leaves it under 1 and 2: a changed
    // level does not make a surface the newest of its new level.
    apply(updateOps::placeSurface(0, {0, 0, 8, 8}, {0, 0, 8, 8}, 5, noColourKey, 0));
    EXPECT_EQ(state().stacking(), (std::vector<std::uint8_t>{3, 0, 1, 2}));
}

TEST_F(UpdateOperationsTest, HidingASurfaceDamagesWhatItCovered) {
    Picture picture(10, 10);
    // Surface 0 covers 0 to 9 in both directions, surface 1 starts at x 20, and surface 2 covers 5
    // to 14 one level higher. Hiding surface 2 therefore uncovers 5 to 9 of surface 0, which holds
    // (7, 7) but not (2, 2), and nothing of surface 1.
    show(0, picture);
    show(1, picture, 20, 0);
    show(2, picture, 5, 5, 1);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    apply(updateOps::hideSurface(2));
    const sys::DamageMap& lower = state().slot(0).damage;
    EXPECT_EQ(damageAt(lower, 7, 7).kind, DamageCell::Damaged);
    EXPECT_EQ(damageAt(lower, 2, 2).kind, DamageCell::Clean);
    for (const DamageArea& cell : cellsOf(state().slot(1).damage))
        EXPECT_EQ(cell.value.kind, DamageCell::Clean) << "surface 1 was not covered";

    viewer.clearCalls();
    // Removing a surface that is still shown is logged as an error but carried out: it leaves the
    // stacking and the viewer is told once.
    apply(updateOps::removeSurface(0));
    EXPECT_EQ(linesAt("ERROR", "removed while shown"), 1u);
    EXPECT_EQ(state().stacking(), std::vector<std::uint8_t>{1});
    EXPECT_EQ(viewer.callNames(), Strings{"removeSurface"});
}

TEST_F(UpdateOperationsTest, AFlipShowsTheOtherBufferInThePlaceOfTheFirst) {
    Picture a(8, 8), b(8, 8), small(4, 4);
    show(0, a, 2, 2);
    define(1, b);
    define(2, small);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    viewer.clearCalls();
    // The record carries no rectangle: surface 1 takes over position and size from surface 0,
    // which leaves the stacking.
    apply(updateOps::flip(0, 1));
    EXPECT_EQ(state().stacking(), std::vector<std::uint8_t>{1});
    EXPECT_EQ(state().slot(1).placement, (RectL{2, 2, 8, 8}));
    EXPECT_EQ(viewer.callNames(), Strings{"addSurface"});
    EXPECT_EQ(state().statistics().flippingMode, 1u);
    // Flips back first, so that the next flip repeats the earlier one; the viewer still has the
    // view of surface 1 for this place and needs no call.
    apply(updateOps::flip(1, 0));
    viewer.clearCalls();
    apply(updateOps::flip(0, 1));
    EXPECT_TRUE(viewer.calls().empty()) << "b is already shown there: no new view";
    // A 4 by 4 buffer cannot stand in for an 8 by 8 one, so the flip is refused and surface 1
    // stays shown.
    apply(updateOps::flip(1, 2));
    EXPECT_EQ(linesAt("ERROR", "differ in size"), 1u);
    EXPECT_EQ(state().stacking(), std::vector<std::uint8_t>{1});
}

TEST_F(UpdateOperationsTest, AResetChoosesTheSynchronisationMode) {
    // Several requests share a mode: 0, 1 and 2 give mode 1 silently, 3 and 4 give mode 0 with
    // warnings, and 8 gives mode 2. Requests such as 5 and 200 end in mode 1 with one warning, so
    // the warning count is what tells them from the accepted ones.
    struct Case {
        std::uint8_t request;
        std::uint32_t mode;
        std::size_t warnings;
    };
    const Case cases[] = {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}, {3, 0, 2},
                          {4, 0, 1}, {5, 1, 1}, {8, 2, 0}, {200, 1, 1}};
    for (const Case& c : cases) {
        SetUp();
        Picture picture(8, 8);
        show(0, picture);
        ASSERT_TRUE(apply(updateOps::reset(c.request, 9)));
        EXPECT_EQ(state().statistics().syncMode, c.mode) << int{c.request};
        EXPECT_EQ(linesAt("WARN", ""), c.warnings) << int{c.request};
        EXPECT_EQ(linesAt("INFO", "canvas reset"), 1u);
        EXPECT_FALSE(state().slot(0).has(SurfaceSlot::Defined));
        EXPECT_TRUE(state().stacking().empty());
        EXPECT_EQ(state().statistics().isRunning, 0u);
        EXPECT_EQ(state().statistics().updatePending, 0u);
        // The second argument of the reset becomes the synchronisation id, whatever mode was
        // chosen.
        EXPECT_EQ(state().syncId(), 9);
    }
}

TEST_F(UpdateOperationsTest, DamageIsWidenedToEightPixels) {
    Picture picture(32, 32);
    show(0, picture);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    // Both sides grow to 8 from the same top left corner: 3 by 1 at (10, 10) becomes 10 to 17 each
    // way, so 17 is the last damaged column and 18 is clean.
    apply(updateOps::damage(0, {10, 10, 3, 1}));
    EXPECT_EQ(damageAt(state().slot(0).damage, 17, 17).kind, DamageCell::Damaged);
    EXPECT_EQ(damageAt(state().slot(0).damage, 18, 10).kind, DamageCell::Clean);
    const std::uint32_t count = state().statistics().updateCount;
    // An empty rectangle still counts as an update but is not widened; if it were, it would cover
    // 20 to 27 and (22, 22) would be damaged.
    apply(updateOps::damage(0, {20, 20, 0, 5}));
    EXPECT_EQ(state().statistics().updateCount, count + 1);
    EXPECT_EQ(damageAt(state().slot(0).damage, 22, 22).kind, DamageCell::Clean);
}

TEST_F(UpdateOperationsTest, InModeTwoDamageMakesTheWholeSurfaceVisible) {
    Picture picture(16, 16);
    // Request 8 selects mode 2, as the table of the reset test shows.
    apply(updateOps::reset(8, 0));
    for (std::uint8_t id : {0, 1}) {
        define(id, picture);
        apply(updateOps::wholeDamage(id, true));
        place(id, {0, 0, 16, 16});
    }
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    ASSERT_EQ(surfaceAt(state().composition(), 8, 8), 1);
    // Surface 1 was placed last and hides surface 0 completely. The damage covers only the top
    // left 8 by 8 of surface 0, yet row 15 must show surface 0 at both ends, so the whole surface
    // has come forward.
    apply(updateOps::damage(0, {0, 0, 8, 8}));
    for (const std::int32_t x : {0, 15})
        EXPECT_EQ(surfaceAt(state().composition(), x, 15), 0);
}

TEST_F(UpdateOperationsTest, MovesAreAssembledUntilTheirLastPart) {
    Picture picture(64, 32);
    show(0, picture);
    RecordingViewer viewer;
    logic->addViewer(&viewer, {});
    renderAndAnswer(viewer);
    // The last argument is false, so the move is only collected. Once finished, it would land on x
    // 32 to 47, where (40, 4) lies.
    apply(updateOps::move(0, {0, 0, 16, 16}, 32, 0, false));
    EXPECT_TRUE(state().slot(0).has(SurfaceSlot::MoveAssembling));
    // A different record in the middle of a move drops the collected part with a warning, so its
    // landing place stays clean, while the damage itself is still applied.
    apply(updateOps::damage(0, {0, 20, 8, 8}));
    EXPECT_EQ(linesAt("WARN", "unfinished move"), 1u);
    EXPECT_FALSE(state().slot(0).has(SurfaceSlot::MoveAssembling));
    EXPECT_EQ(damageAt(state().slot(0).damage, 40, 4).kind, DamageCell::Clean);
    EXPECT_EQ(damageAt(state().slot(0).damage, 2, 22).kind, DamageCell::Damaged);

    apply(updateOps::move(0, {0, 0, 5, 16}, 32, 0, true));
    EXPECT_EQ(damageAt(state().slot(0).damage, 33, 4), (DamageCell{2, 0, 0}))
        << "a strip 5 pixels wide is drawn again";
}

TEST_F(UpdateOperationsTest, ASynchronisationAnswerWithoutARequestChangesNothing) {
    // No request is outstanding, so there is nothing to measure against: the answer must not leave
    // a time or a variance in the statistics.
    apply(updateOps::mark(UpdateOpKind::SyncAnswer));
    EXPECT_EQ(linesAt("WARN", "without a request"), 1u);
    EXPECT_EQ(state().statistics().renderPending, 0u);
    EXPECT_EQ(state().statistics().syncVariance, 0u);
    EXPECT_EQ(state().statistics().syncTime, 0u);
}

TEST_F(UpdateOperationsTest, PresentsFarFromTheMeanAreOutliers) {
    struct Case {
        std::int64_t lastMs;
        std::uint32_t outliers;
    };
    // The two cases sit on either side of the limit: after a steady 16 ms, a gap of 20 ms is
    // accepted and one of 21 ms is an outlier.
    for (const Case c : {Case{20, 0}, Case{21, 1}}) {
        SetUp();
        for (int i = 0; i < 99; ++i) {
            clock.advanceMs(16);
            apply(updateOps::mark(UpdateOpKind::Present));
        }
        ASSERT_EQ(state().statistics().presentOutliers, 0u);
        clock.advanceMs(c.lastMs);
        apply(updateOps::mark(UpdateOpKind::Present));
        EXPECT_EQ(state().statistics().presentOutliers, c.outliers) << c.lastMs;
        // An outlier still counts as a present: 99 steady ones and the late one make 100.
        EXPECT_EQ(state().statistics().presents, 100u);
    }
}

TEST_F(UpdateOperationsTest, AnUnknownKindIsDiscarded) {
    _UpdateOp op;
    op.head.kind = 15;
    // The answer is true although the kind is unknown: the record counts as consumed, and the
    // error line is the only trace of it.
    EXPECT_TRUE(apply(op));
    EXPECT_EQ(linesAt("ERROR", "unknown kind 15"), 1u);
}

} // namespace
} // namespace vx::dez::update::test
