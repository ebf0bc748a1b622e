/*
 * Checks a map that divides a rectangle into rows of cells, each cell with a width and a value,
 * and the damage and composition helpers that work on such maps. One helper lists the exact split
 * into rows and cells, and another flattens the map to one value per pixel, so a test can pin
 * either the structure or just the picture. A plain pixel array painted in step with the map
 * serves as the model for random paints. Painting may leave equal neighbours side by side, so
 * tests that expect the fewest cells merge first.
 */
#include "core/pixel/geometry/RectMap.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/geometry/RectangleRuns.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace vx::sys {
namespace {

using geometry::RectL;

// The map as rows of (height, cells of (width, value)), top to bottom, left to right.
template <class V> using Layout = std::vector<std::pair<int, std::vector<std::pair<int, V>>>>;

// Keeps the split exactly as stored: two maps with the same pixels but different cell borders give
// unequal layouts. Compare pixelsOf when only the picture matters.
template <class V> Layout<V> layoutOf(const RectMap<V>& map) {
    Layout<V> layout;
    for (auto* row = map.firstRow(); row; row = row->next) {
        layout.emplace_back(row->height, std::vector<std::pair<int, V>>{});
        for (auto* cell = row->firstCell; cell; cell = cell->next)
            layout.back().second.emplace_back(cell->width, cell->value);
    }
    return layout;
}

// The map's value at every pixel, row-major, checking the band invariants on the way.
template <class V> std::vector<V> pixelsOf(const RectMap<V>& map) {
    // Needs a map with a real area; the single 0 x 0 cell of a map that was never reset would fail
    // the height and width checks below.
    std::vector<V> pixels;
    int totalHeight = 0;
    const typename RectMap<V>::Row* previous = nullptr;
    for (auto* row = map.firstRow(); row; previous = row, row = row->next) {
        // The links must agree in both directions, and the first row must have a null prev. The
        // cells of a row are held to the same rule.
        EXPECT_EQ(previous, row->prev);
        EXPECT_GT(row->height, 0);
        totalHeight += row->height;
        std::vector<V> line;
        const typename RectMap<V>::Cell* left = nullptr;
        for (auto* cell = row->firstCell; cell; left = cell, cell = cell->next) {
            EXPECT_EQ(left, cell->prev);
            EXPECT_GT(cell->width, 0);
            line.insert(line.end(), static_cast<std::size_t>(cell->width), cell->value);
        }
        // Cells leave no gap and no overhang: their widths add up to the map's width in each row,
        // as the row heights add up to its height after the loop.
        EXPECT_EQ(static_cast<std::size_t>(map.width()), line.size());
        // A row of height h stands for h identical pixel lines, so its one line is repeated h
        // times.
        for (int i = 0; i < row->height; ++i)
            pixels.insert(pixels.end(), line.begin(), line.end());
    }
    EXPECT_EQ(map.height(), totalHeight);
    return pixels;
}

// The model for the random test: one int per pixel and no cells to split or merge, so its result
// doesn't depend on any band logic.
struct ReferenceMap {
    RectL area;
    std::vector<int> pixels;

    ReferenceMap(RectL a, int value)
        : area(a), pixels(static_cast<std::size_t>(a.width * a.height), value) {}

    // Clips by taking the larger start and the smaller end on each axis. With an area starting at
    // x = -7, a rectangle at x = -17 of width 12 paints columns -7 and -6. A negative size or a
    // rectangle outside the area gives an end at or before the start, so nothing is painted.
    void paint(RectL r, int value) {
        for (int y = std::max(r.y, area.y); y < std::min(r.y + r.height, area.y + area.height); ++y)
            for (int x = std::max(r.x, area.x); x < std::min(r.x + r.width, area.x + area.width);
                 ++x)
                pixels[static_cast<std::size_t>((y - area.y) * area.width + (x - area.x))] = value;
    }
};

// A map that was never reset still has one row holding one cell, both of size 0, so firstRow() and
// its firstCell are not null.
TEST(RectMap, StartsAsOneEmptyCell) {
    const RectMap<int> map;
    EXPECT_EQ((RectL{0, 0, 0, 0}), map.rect());
    EXPECT_EQ((Layout<int>{{0, {{0, 0}}}}), layoutOf(map));
}

TEST(RectMap, AgreesWithAPixelArrayUnderRandomPaints) {
    // A fixed seed makes each run paint the same sequence, so a reported step can be reproduced.
    std::mt19937 random(20240611);
    const RectL area{-7, 13, 61, 43};
    RectMap<int> map;
    map.reset(area, 0);
    ReferenceMap reference(area, 0);
    RectMap<int> copy;
    for (int step = 0; step < 3000; ++step) {
        // The corner falls from 10 before the area to past its far edge, and the sizes run from -2
        // to 37 by -2 to 27. The paints therefore include clipped, missed, empty and negative
        // rectangles.
        const RectL r{area.x - 10 + static_cast<int>(random() % 80),
                      area.y - 10 + static_cast<int>(random() % 60),
                      static_cast<int>(random() % 40) - 2, static_cast<int>(random() % 30) - 2};
        // Just four values, so neighbouring cells often become equal and merge() has something to
        // join.
        const int value = static_cast<int>(random() % 4);
        map.paint(r, value);
        reference.paint(r, value);
        if (step % 97 == 0) {
            // After a merge no two cells side by side hold the same value and no two adjacent rows
            // have the same cells. Later paints go on from the merged map, so both fragmented and
            // merged maps get painted.
            map.merge();
            const Layout<int> merged = layoutOf(map);
            for (std::size_t i = 0; i < merged.size(); ++i) {
                for (std::size_t j = 1; j < merged[i].second.size(); ++j)
                    ASSERT_NE(merged[i].second[j - 1].second, merged[i].second[j].second);
                if (i > 0) {
                    ASSERT_NE(merged[i - 1].second, merged[i].second);
                }
            }
        }
        if (step % 131 == 0) {
            // The same copy is reused, so assign must fully replace the layout left from the time
            // before.
            copy.assign(map);
            ASSERT_EQ(layoutOf(map), layoutOf(copy));
            ASSERT_EQ(map.rect(), copy.rect());
        }
        if (step % 50 == 0) {
            ASSERT_EQ(reference.pixels, pixelsOf(map)) << "after step " << step;
        }
    }
    // The last step, 2999, is not a multiple of 50, so the paints after step 2950 are compared
    // here.
    EXPECT_EQ(reference.pixels, pixelsOf(map));
}

TEST(RectMap, PaintingSplitsOnlyAroundTheChangedArea) {
    DamageMap map;
    map.reset({0, 0, 100, 50}, {});
    // The paint cuts the 50 rows into 20 + 10 + 20 and only the middle band into columns of 20 +
    // 10 + 70. The outer bands keep their single cell.
    map.paint({20, 20, 10, 10}, {DamageCell::Damaged, 0, 0});
    const DamageCell clean{};
    const DamageCell damaged{DamageCell::Damaged, 0, 0};
    const Layout<DamageCell> expected = {
        {20, {{100, clean}}},
        {10, {{20, clean}, {10, damaged}, {70, clean}}},
        {20, {{100, clean}}},
    };
    EXPECT_EQ(expected, layoutOf(map));
    EXPECT_FALSE(map.isSingleDamagedCell());

    map.paint({20, 20, 10, 10}, damaged);
    EXPECT_EQ(expected, layoutOf(map)) << "a value already there splits nothing";

    map.paint({20, 20, 10, 10}, clean);
    map.merge();
    EXPECT_EQ((Layout<DamageCell>{{50, {{100, clean}}}}), layoutOf(map));

    // A rectangle reaching past all four edges is clipped to the map and replaces the value of its
    // one cell without splitting it.
    map.paint({-10, -10, 200, 200}, damaged);
    EXPECT_EQ((Layout<DamageCell>{{50, {{100, damaged}}}}), layoutOf(map));
    EXPECT_TRUE(map.isSingleDamagedCell());
}

TEST(RectMap, PaintsOnlyInsideTheMap) {
    RectMap<std::uint8_t> map;
    map.reset({10, 10, 20, 10}, 0);
    // Columns 25 to 74 are clipped at the map's right edge, 30, which leaves 5 of them. Rows 12 to
    // 14 lie 2 below the top, hence bands of 2, 3 and 5.
    map.paint({25, 12, 50, 3}, 7);
    EXPECT_EQ((Layout<std::uint8_t>{{2, {{20, 0}}}, {3, {{15, 0}, {5, 7}}}, {5, {{20, 0}}}}),
              layoutOf(map));
    // The first two rectangles only touch the map's left and right edges and the third has no
    // width. None of them may change a value or split a row.
    map.paint({0, 0, 10, 100}, 9);
    map.paint({30, 0, 10, 100}, 9);
    map.paint({10, 10, 0, 5}, 9);
    EXPECT_EQ((Layout<std::uint8_t>{{2, {{20, 0}}}, {3, {{15, 0}, {5, 7}}}, {5, {{20, 0}}}}),
              layoutOf(map));
}

TEST(RectMap, LocateFindsTheCellAndRefusesPointsPastTheEdges) {
    RectMap<int> map;
    map.reset({100, 200, 30, 20}, 0);
    map.paint({110, 205, 5, 5}, 1);
    const RectMap<int>::RectPtr at = map.locate(112, 207);
    EXPECT_EQ(1, at.cell->value);
    EXPECT_EQ((RectL{110, 205, 5, 5}), at.rect());

    // A point left of the map is not refused but resolves to the first cell; the refusals below
    // concern the right and bottom edges.
    const RectMap<int>::RectPtr before = map.locate(95, 200);
    EXPECT_EQ(map.firstRow(), before.row);
    EXPECT_EQ(map.firstRow()->firstCell, before.cell);

    // The far edges are exclusive: 100 + 30 = 130 is the first column outside and 200 + 20 = 220
    // the first row outside.
    for (const auto& [x, y] : {std::pair{130, 200}, std::pair{100, 220}}) {
        try {
            map.locate(x, y);
            ADD_FAILURE() << "located " << x << ", " << y;
        } catch (const char* text) {
            // The error is thrown as a C string and compared word for word, so rewording it in
            // locate breaks this test.
            EXPECT_STREQ("This RectPtr cannot be located on the given map", text);
        }
    }
}

TEST(RectMap, CursorVisitsEveryCellRowByRow) {
    RectMap<int> map;
    map.reset({0, 0, 10, 10}, 0);
    map.paint({2, 3, 4, 4}, 1);
    std::vector<RectL> cells;
    RectMap<int>::RectPtr at = map.begin();
    // begin() already stands on the first cell, and next() returns false once no cell follows, so
    // the body must run before the first step.
    do
        cells.push_back(at.rect());
    while (at.next());
    EXPECT_EQ((std::vector<RectL>{
                  {0, 0, 10, 3}, {0, 3, 2, 4}, {2, 3, 4, 4}, {6, 3, 4, 4}, {0, 7, 10, 3}}),
              cells);
}

TEST(RectMap, PaintsFragmentedMapsWithoutDeepRecursion) {
    constexpr int bands = 5000;
    RectMap<int> rows;
    rows.reset({0, 0, 2, bands}, 0);
    RectMap<int> columns;
    columns.reset({0, 0, bands, 2}, 0);
    // Painting each odd band leaves 5000 alternating bands, as separate rows in one map and as
    // cells of a single row in the other. The full paints below must cross them all; one nested
    // call per band would go thousands deep.
    for (int i = 1; i < bands; i += 2) {
        rows.paint({0, i, 2, 1}, 1);
        columns.paint({i, 0, 1, 2}, 1);
    }
    rows.paint({0, 0, 2, bands}, 2);
    columns.paint({0, 0, bands, 2}, 2);
    EXPECT_EQ(std::vector<int>(2 * bands, 2), pixelsOf(rows));
    EXPECT_EQ(std::vector<int>(2 * bands, 2), pixelsOf(columns));
    rows.merge();
    columns.merge();
    EXPECT_EQ((Layout<int>{{bands, {{2, 2}}}}), layoutOf(rows));
    EXPECT_EQ((Layout<int>{{2, {{bands, 2}}}}), layoutOf(columns));
}

TEST(RectMap, CentralBandsCountDamageAndRealMovesOnly) {
    struct Case {
        RectL area;
        RectL painted;
        DamageCell value;
        std::int32_t percent;
        bool covers;
    };
    const DamageCell damaged{DamageCell::Damaged, 0, 0};
    // There are two bands, the middle half of the rows at full width and the middle half of the
    // columns at full height, and covering either one is enough. Rows 30 to 74 fill 45 of the 50
    // middle rows, which is exactly 90 percent. A Moved cell with offset 0, 0 counts for nothing,
    // even at 1 percent.
    const Case cases[] = {
        {{0, 0, 100, 100}, {0, 25, 100, 50}, damaged, 100, true},
        {{0, 0, 100, 100}, {0, 25, 100, 49}, damaged, 100, false},
        {{0, 0, 100, 100}, {25, 0, 50, 50}, damaged, 90, false},
        {{0, 0, 100, 100}, {25, 0, 50, 100}, damaged, 100, true},
        {{0, 0, 100, 100}, {0, 25, 100, 50}, {DamageCell::Moved, 3, 0}, 100, true},
        {{0, 0, 100, 100}, {0, 25, 100, 50}, {DamageCell::Moved, 0, 0}, 1, false},
        {{0, 0, 100, 100}, {0, 30, 100, 45}, damaged, 90, true},
        // The bands lie in the map's own area, wherever its origin is.
        {{-1920, 500, 100, 100}, {-1920, 525, 100, 50}, damaged, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.painted << " kind " << c.value.kind);
        DamageMap map;
        map.reset(c.area, {});
        map.paint(c.painted, c.value);
        EXPECT_EQ(c.covers, map.coversCentralBands(c.percent));
    }
}

TEST(RectMap, CentralBandsOfAHugeCanvasDoNotOverflow) {
    DamageMap map;
    // A band holds 23040 x 2160 = 49,766,400 pixels; times 100 that is 4,976,640,000, more than 32
    // bits can hold.
    map.reset({0, 0, 23040, 4320}, {DamageCell::Damaged, 0, 0});
    EXPECT_TRUE(map.coversCentralBands(100));
    map.paint({0, 0, 23040, 4320}, {});
    // One of the band's 2160 rows stays clean, so the coverage is about 99.95 percent: short of
    // 100 but enough for 99.
    map.paint({0, 1080, 23040, 2159}, {DamageCell::Damaged, 0, 0});
    EXPECT_FALSE(map.coversCentralBands(100));
    EXPECT_TRUE(map.coversCentralBands(99));
}

TEST(RectMap, CopiesKeepTheirOwnNodes) {
    RectMap<int> source;
    source.reset({1, 2, 8, 8}, 3);
    source.paint({2, 3, 2, 2}, 4);
    RectMap<int> copy(source);
    source.paint({1, 2, 8, 8}, 5);
    EXPECT_EQ((Layout<int>{{1, {{8, 3}}}, {2, {{1, 3}, {2, 4}, {5, 3}}}, {5, {{8, 3}}}}),
              layoutOf(copy));
    EXPECT_EQ((RectL{1, 2, 8, 8}), copy.rect());
    const RectMap<int>& self = copy;
    // Assigning a map to itself must keep its area; an assignment that cleared the target first
    // would destroy its own source.
    copy = self;
    EXPECT_EQ((RectL{1, 2, 8, 8}), copy.rect());
}

TEST(RectangleRuns, MergeRectangleRunsJoinsEqualCellsAndRows) {
    CompositionMap map;
    map.reset({0, 0, 10, 10}, noSurface);
    map.paint({0, 0, 5, 5}, 1);
    map.paint({5, 0, 5, 5}, 1);
    map.paint({0, 5, 10, 5}, 1);
    // The upper rows match the lower ones only when their two 5-wide cells count as one 10-wide
    // cell, so cells have to be joined before rows are compared.
    nazo::mergeRectangleRuns(map);
    EXPECT_EQ((Layout<std::uint8_t>{{10, {{10, 1}}}}), layoutOf(map));
}

TEST(RectangleRuns, CopyCellsWherePaintsPassingCellsShifted) {
    DamageMap source;
    source.reset({0, 0, 20, 10}, {});
    source.paint({2, 2, 3, 3}, {DamageCell::Moved, 4, 1});
    source.paint({10, 5, 5, 5}, {DamageCell::Damaged, 0, 0});
    DamageMap target;
    target.reset({0, 0, 20, 10}, {});
    // The Moved cell at 2, 2 lands at 3, 4 with its stored offset 4, 1 unchanged, and the Damaged
    // cell fails the condition. Pixels are compared because the split may differ.
    nazo::copyCellsWhere(
        target, [](const DamageCell& v) { return v.kind == DamageCell::Moved; }, source, 1, 2);
    DamageMap expected;
    expected.reset({0, 0, 20, 10}, {});
    expected.paint({3, 4, 3, 3}, {DamageCell::Moved, 4, 1});
    EXPECT_EQ(pixelsOf(expected), pixelsOf(target));

    // Shifted by 16, 3, the Moved cell starts at column 18 and keeps 2 of its 3 columns, while the
    // Damaged one starts at column 26, outside the 20-wide target. What the first copy painted
    // stays.
    nazo::copyCellsWhere(
        target, [](const DamageCell& v) { return v.kind != DamageCell::Clean; }, source, 16, 3);
    expected.paint({18, 5, 2, 3}, {DamageCell::Moved, 4, 1});
    EXPECT_EQ(pixelsOf(expected), pixelsOf(target)) << "cells beyond the target are dropped";

    // An empty std::function throws when it is called, and the source has cells to test.
    EXPECT_THROW(nazo::copyCellsWhere(target, {}, source, 0, 0), std::bad_function_call);
}

} // namespace
} // namespace vx::sys
