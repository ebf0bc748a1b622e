// The source adapters: fill regions of the frame's empty parts, the sources of every tile group
// and the half-resolution test.

#include "core/encoder/render/SourceAdapters.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;
using sys::geometry::Transform;

// The vectors are compared element by element, so the order of the regions matters as much as
// their extents.
TEST(ComputeFillRegions, CoversBandsBarsAndBordersInOrder) {
    struct Case {
        const char* what;
        RectL content;
        FillParameters p;
        std::vector<FillRegion> expected;
    };
    // The right bar starts at 1920 - 16 = 1904.
    FillParameters bars;
    bars.sideBarWidth = 16;
    bars.barValue = 5;
    // Expected as top, bottom, left and right strips. The bottom one starts at 100 + 40 - 2 = 138
    // and the right one at 100 + 50 - 2 = 148; the strips run the full width and height, so they
    // overlap in the corners.
    FillParameters border;
    border.borderX = 100;
    border.borderY = 100;
    border.borderWidth = 50;
    border.borderHeight = 40;
    border.borderThickness = 2;
    border.borderValue = 9;
    const std::vector<Case> cases = {
        {"the whole frame", {0, 0, 1920, 1080}, {}, {}},
        {"a pillar-boxed picture",
         {240, 0, 1440, 1080},
         {},
         {{0, 0, 240, 1080, 0}, {1680, 0, 240, 1080, 0}}},
        {"side bars", {0, 0, 1920, 1080}, bars, {{0, 0, 16, 1080, 5}, {1904, 0, 16, 1080, 5}}},
        {"a border",
         {0, 0, 1920, 1080},
         border,
         {{100, 100, 50, 2, 9}, {100, 138, 50, 2, 9}, {100, 100, 2, 40, 9}, {148, 100, 2, 40, 9}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(computeFillRegions(c.content, {1920, 1080}, c.p), c.expected) << c.what;
}

// The pixels are declared before the table, so they are destroyed after the surfaces made from
// them.
struct SourceWorld {
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(64 * 64);
    SourceTable table;

    // The table owns the surface; the pointer returned serves for comparison until the slot is
    // reset or filled again.
    sys::Surface* add(std::uint8_t index, double scale) {
        table.sources[index] =
            sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * 64, 64, 64,
                               sys::FourCC("XRGB"), Transform::scaling(scale, scale));
        return table.sources[index].get();
    }
};

TEST(AllSourcesHalfResolution, NeedsEverySourceAtTwiceItsSize) {
    SourceWorld world;
    EXPECT_FALSE(allSourcesHalfResolution(world.table, false));
    EXPECT_TRUE(allSourcesHalfResolution(world.table, true));
    world.add(0, 2.0);
    EXPECT_TRUE(allSourcesHalfResolution(world.table, false));
    world.add(7, 1.0);
    EXPECT_FALSE(allSourcesHalfResolution(world.table, true));
}

// Keeps the groups of the latest encode() in a vector owned by the test, which must outlive the
// recorder.
class GroupRecorder final : public TileGroupSink {
public:
    explicit GroupRecorder(std::vector<TileGroup>& seen) : seen_(seen) {}
    void setPacking(int) override {}
    void setSize(PixelSize) override {}
    void setFillRegions(const std::vector<FillRegion>&) override {}
    void setMode(int) override {}
    void encode(const std::vector<TileGroup>& regions) override { seen_ = regions; }
    void selectChannel(int) override {}

private:
    std::vector<TileGroup>& seen_;
};

TEST(MultiSourceAdapter, ListsTheSourcesOfEachGroupInIndexOrder) {
    SourceWorld world;
    sys::Surface* one = world.add(1, 1.0);
    sys::Surface* three = world.add(3, 1.0);
    // Slot 3 gets the left half and slot 1 the upper right quarter; the lower right quarter names
    // no source.
    world.table.sourceMap.reset({0, 0, 256, 64}, SourceTable::kNoSource);
    world.table.sourceMap.paintAt({0, 0, 128, 64}, 3);
    world.table.sourceMap.paintAt({128, 0, 128, 32}, 1);
    std::vector<TileGroup> seen;
    MultiSourceAdapter adapter(world.table, std::make_unique<GroupRecorder>(seen));
    std::vector<TileGroup> groups(2);
    // Covers x 64 to 192, half in slot 3 and half in slot 1. Slot 3 is met first from the left,
    // yet slot 1 comes first in the list.
    groups[0].rect = groups[0].rect2 = {64, 0, 128, 16};
    groups[1].rect = groups[1].rect2 = {192, 32, 64, 32};
    adapter.encode(groups);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].sources.size(), 2u);
    EXPECT_EQ(seen[0].sources.front().source, one);
    EXPECT_EQ(seen[0].sources.front().rects, (std::vector<RectL>{{128, 0, 64, 16}}));
    EXPECT_EQ(seen[0].sources.back().source, three);
    EXPECT_EQ(seen[0].sources.back().rects, (std::vector<RectL>{{64, 0, 64, 16}}));
    // Nothing covers the second group's area.
    EXPECT_TRUE(seen[1].sources.empty());

    // A group spanning rows collects a source's pieces in visiting order.
    groups.resize(1);
    // Covers y 16 to 48. The map is cut at y = 32, where slot 1 ends, so slot 3's part arrives as
    // two pieces of 16 rows.
    groups[0].rect = groups[0].rect2 = {64, 16, 128, 32};
    adapter.encode(groups);
    ASSERT_EQ(seen[0].sources.size(), 2u);
    EXPECT_EQ(seen[0].sources.front().rects, (std::vector<RectL>{{128, 16, 64, 16}}));
    EXPECT_EQ(seen[0].sources.back().rects,
              (std::vector<RectL>{{64, 16, 64, 16}, {64, 32, 64, 16}}));

    // A slot the layout names but that holds no surface (it was removed, or could not be read)
    // gives the group nothing to read, not an empty source.
    world.table.sources[1].reset();
    groups[0].rect = groups[0].rect2 = {64, 0, 128, 16};
    adapter.encode(groups);
    ASSERT_EQ(seen[0].sources.size(), 1u);
    EXPECT_EQ(seen[0].sources.front().source, three);

    // x = 300 lies outside the 256-wide layout. Just rect is moved while rect2 stays valid, so the
    // lookup goes by rect.
    groups[0].rect = {300, 0, 10, 10};
    EXPECT_THROW(adapter.encode(groups), const char*);
}

TEST(SingleSourceAdapter, ReadsEveryGroupFromTheNamedSource) {
    test::AssertScope asserts;
    SourceWorld world;
    sys::Surface* five = world.add(5, 1.0);
    world.table.singleSourceMap.reset({0, 0, 64, 64}, 5);
    std::vector<TileGroup> seen;
    SingleSourceAdapter adapter(world.table, std::make_unique<GroupRecorder>(seen));
    std::vector<TileGroup> groups(1);
    // An entry without a surface, for the adapter to fill in with the named source.
    groups[0].sources.push_back({nullptr, {}, {}});
    adapter.encode(groups);
    ASSERT_EQ(seen[0].sources.size(), 1u);
    EXPECT_EQ(seen[0].sources.front().source, five);
    EXPECT_EQ(asserts.count(), 0u);

    // Repaints the left half, so the first cell visited names slot 255 while the right half still
    // names 5. This is reported by one assert.
    world.table.singleSourceMap.paintAt({0, 0, 32, 64}, 255);
    adapter.encode(groups);
    EXPECT_EQ(asserts.count(), 1u);
    // The first cell names no source: the group gets none to read, not a slot past the table.
    EXPECT_TRUE(seen[0].sources.empty());
}

} // namespace
} // namespace vx::nazo::vx3::encoder
