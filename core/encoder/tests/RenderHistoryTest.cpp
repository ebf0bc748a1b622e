// The render history: the frame in whole tiles of the grid, painting on the grid, the ageing of
// regions and the per-frame plan of what to code and what to heal.

#include "core/encoder/render/TGMap.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;

// The policy is what applyEmptyRenderPolicy() consults; healFrames bounds how long a region stays
// active.
TGMap makeHistory(std::int32_t healFrames = 6) {
    return TGMap(healFrames, std::make_unique<ForceHealingOnEmptyRender>(1));
}

// Lists the map's rectangles in visiting order with their values. The first cell is read before
// next() is asked, so the map must hold one, which resize() sees to.
std::vector<std::pair<RectL, RenderHistory>> cells(const TGMap& history) {
    std::vector<std::pair<RectL, RenderHistory>> out;
    TGMap::Map::ConstRectPtr at = history.map().begin();
    do
        out.emplace_back(at.rect(), at.cell->value);
    while (at.next());
    return out;
}

TEST(TGMap, ResizesToWholeTilesOfItsGrid) {
    TGMap history = makeHistory();
    // With 64 by 16 tiles, 1920 is 30 tiles exactly, while 1080 needs 68 rows and grows to 1088.
    history.resize(1920, 1080, 40);
    ASSERT_EQ(cells(history).size(), 1u);
    EXPECT_EQ(cells(history)[0].first, (RectL{0, 0, 1920, 1088}));
    EXPECT_EQ(cells(history)[0].second, (RenderHistory{0, 40}));
    history.setGrid({3, 126, 30});
    // The new grid takes effect through resize(): 16 tiles of 126 make 2016, and 36 of 30 make
    // exactly 1080.
    history.resize(1920, 1080, 40);
    EXPECT_EQ(cells(history)[0].first, (RectL{0, 0, 2016, 1080}));
}

TEST(TGMap, PaintsOnTheGridAndLeavesEqualCellsWhole) {
    TGMap history = makeHistory();
    history.resize(256, 64, 40);
    // The rectangle spans x 70 to 80 and y 20 to 25, so it grows outward to the one tile at (64,
    // 16).
    history.paintAligned({70, 20, 10, 5}, {0, 60});
    int painted = 0;
    for (const auto& [rect, value] : cells(history))
        if (value == RenderHistory{0, 60}) {
            EXPECT_EQ(rect, (RectL{64, 16, 64, 16}));
            ++painted;
        }
    EXPECT_EQ(painted, 1);
    // Clipped to the map, also from the left; nothing outside it is painted.
    history.paintAligned({-10, 60, 2000, 100}, {2, 10});
    history.paintAligned({300, 0, 10, 10}, {2, 99});
    EXPECT_EQ(cells(history).back(), (std::pair<RectL, RenderHistory>{{0, 48, 256, 16}, {2, 10}}));

    TGMap plain = makeHistory();
    plain.resize(256, 64, 40);
    // The value equals what is already there, so nothing is split, although the rectangle is off
    // the grid.
    plain.paint({10, 10, 50, 20}, {0, 40});
    EXPECT_EQ(cells(plain).size(), 1u);
    // Unlike paintAligned(), paint() throws for a rectangle that starts beyond the map.
    EXPECT_THROW(plain.paint({256, 0, 10, 10}, {0, 1}), const char*);
}

// Which frames code ("c"), heal ("h") or leave alone (".") a region damaged at age 0.
std::string lifeOfARegion(bool hasHealingHandler) {
    TGMap history = makeHistory(6);
    // One tile makes one cell, so each frame adds a single letter.
    history.resize(64, 16, 40);
    std::string life;
    for (int frame = 0; frame < 12; ++frame) {
        const RenderPlan plan = history.derivePlan(hasHealingHandler);
        plan.forEach([&](const RectL&, const PlanCell& cell) {
            life += cell.kind == PlanCell::Code ? 'c' : cell.kind == PlanCell::Heal ? 'h' : '.';
        });
        // Ageing follows the plan, so the first frame sees age 0.
        history.nextFrame();
    }
    return life;
}

TEST(TGMap, CodesOrHealsARegionUntilItSettles) {
    // With healFrames 6 the region is due at ages 0 to 8 and rests from age 9. A healing handler
    // takes over all of these except ages 0 and 3, which are still coded.
    EXPECT_EQ(lifeOfARegion(false), "ccccccccc...");
    EXPECT_EQ(lifeOfARegion(true), "chhchhhhh...");
}

TEST(TGMap, AgeingStopsAndHealQualityTakesOnlyAgeThree) {
    TGMap history = makeHistory(6);
    history.resize(192, 16, 40);
    // Three tiles side by side now have ages 0, 3 and 9, and keep that order in cells().
    history.paint({64, 0, 64, 16}, {3, 40});
    history.paint({128, 0, 64, 16}, {9, 40});
    history.setHealQuality(200);
    const auto before = cells(history);
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0].second, (RenderHistory{0, 40}));
    EXPECT_EQ(before[1].second, (RenderHistory{3, 200}));
    history.nextFrame();
    const auto after = cells(history);
    EXPECT_EQ(after[0].second.age, 1);
    EXPECT_EQ(after[1].second.age, 4);
    EXPECT_EQ(after[2].second.age, 9);
    // Lifts the region of age 1 to 3, where its heal pass is due, and leaves the settled one at 9.
    history.applyEmptyRenderPolicy();
    EXPECT_EQ(cells(history)[0].second.age, 3);
    EXPECT_EQ(cells(history)[2].second.age, 9);
}

TEST(TGMap, PlanMergesRegionsOfEqualDecision) {
    TGMap history = makeHistory(6);
    history.resize(256, 32, 40);
    history.paint({0, 16, 256, 16}, {9, 40});
    // Age 1 differs from the age 0 on both sides, yet without a healing handler all three pieces
    // are to be coded at 40, so the plan shows the top row as one rectangle.
    history.paint({64, 0, 64, 16}, {1, 40});
    const RenderPlan plan = history.derivePlan(false);
    std::vector<std::pair<RectL, PlanCell>> decided;
    plan.forEach([&](const RectL& r, const PlanCell& c) { decided.emplace_back(r, c); });
    ASSERT_EQ(decided.size(), 2u);
    EXPECT_EQ(decided[0], (std::pair<RectL, PlanCell>{{0, 0, 256, 16}, {PlanCell::Code, 40}}));
    EXPECT_EQ(decided[1], (std::pair<RectL, PlanCell>{{0, 16, 256, 16}, {}}));
}

TEST(TGMap, QualityAreasCountWholeCellsThatOverlapTheFrame) {
    TGMap history = makeHistory();
    history.resize(1920, 1080, 40);
    // The area includes the 8 rows below the frame that fill up the last row of tiles.
    EXPECT_EQ(history.qualityAreas(), (std::map<std::uint8_t, std::int32_t>{{40, 1920 * 1088}}));
    history.paint({0, 0, 64, 16}, {0, 90});
    const auto areas = history.qualityAreas();
    EXPECT_EQ(areas.at(90), 64 * 16);
    EXPECT_EQ(areas.at(40), 1920 * 1088 - 64 * 16);
}

TEST(TGMap, AddTileGroupAppendsARecordWithoutSources) {
    std::vector<TileGroup> groups;
    addTileGroup(groups, {0, 0, 64, 16}, {1, 1, 2, 2});
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].rect2, (RectL{1, 1, 2, 2}));
    EXPECT_TRUE(groups[0].sources.empty());
}

} // namespace
} // namespace vx::nazo::vx3::encoder
