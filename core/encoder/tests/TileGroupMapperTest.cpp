// The tile-group mapper: frame sizes in whole tiles, regions aligned to the full and the
// half-resolution grid, and the fill regions painted again when they or the mode change.

#include "core/encoder/groups/TileGroupMapper.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/QuietBlockWriter.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

#include <string>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;
using sys::geometry::Transform;

struct Fill {
    RectL rect;
    std::uint32_t value;
    friend bool operator==(const Fill&, const Fill&) = default;
};

// Lets a failed comparison of fill lists print rectangles and values instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Fill& f) {
    return out << f.rect << "=" << f.value;
}

// The log lives outside the encoder because the mapper takes ownership of the encoder, while the
// tests read the log afterwards. Fills, transforms and calls pile up until a test clears them;
// groups and grid hold the latest encode.
struct EncoderLog {
    std::vector<Fill> fills;
    std::vector<TileGroup> groups;
    TileSize grid;
    // Half-size views seen during encode: their transforms.
    std::vector<Transform> viewTransforms;
    std::string calls;
};

class RecordingGroupEncoder final : public TileGroupEncoder {
public:
    explicit RecordingGroupEncoder(EncoderLog& log) : log_(log) {}
    void setPacking(int format) override { log_.calls += "packing" + std::to_string(format) + " "; }
    void setSize(std::int32_t w, std::int32_t h) override {
        log_.calls += "size" + std::to_string(w) + "x" + std::to_string(h) + " ";
    }
    void fill(const RectL& rect, std::uint32_t colour) override {
        log_.fills.push_back({rect, colour});
    }
    void selectChannel(int channel) override {
        log_.calls += "channel" + std::to_string(channel) + " ";
    }
    void encode(const std::vector<TileGroup>& groups, TileSize tile) override {
        log_.groups = groups;
        log_.grid = tile;
        // The transforms are read during the call, since a half-size view need not outlive it. The
        // copied groups keep the source pointers, but a test may only compare those to the
        // fixture's surface, not read through them.
        for (const TileGroup& g : groups)
            for (const TileGroupSource& s : g.sources)
                log_.viewTransforms.push_back(s.source->transform());
    }
    bool isParallel() const override { return false; }

private:
    EncoderLog& log_;
};

class SettingsRecorder final : public test::QuietBlockWriter {
public:
    void setGeometry(GeometryPair pair, FrameSize size) override {
        calls += "geometry" + std::to_string(pair.first) + "," + std::to_string(pair.second) + ":" +
                 std::to_string(size.width) + "x" + std::to_string(size.height) + " ";
    }
    void setPixelFormat(std::int32_t format) override {
        calls += "format" + std::to_string(format) + " ";
    }
    void setMode(std::int32_t mode) override { calls += "mode" + std::to_string(mode) + " "; }
    void selectChannel(std::int32_t channel) override {
        calls += "channel" + std::to_string(channel) + " ";
    }
    std::string calls;
};

// The member order matters: log and writer must exist before the mapper that uses them, and pixels
// before the surface made over them. Destruction then runs the other way round.
struct MapperFixture {
    EncoderLog log;
    SettingsRecorder writer;
    TileGroupMapper mapper{writer, std::make_unique<RecordingGroupEncoder>(log)};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(512 * 128);
    std::unique_ptr<sys::Surface> surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 4 * 512, 512, 128,
                           sys::FourCC("XRGB"), Transform::translation({8, 4}));

    TileGroup region(RectL rect) {
        TileGroup g;
        g.rect = rect;
        // A second rectangle that is not empty and a transform other than the surface's own are
        // put in on purpose: the tests can then see that the mapper clears the one and replaces
        // the other.
        g.rect2 = {1, 2, 3, 4};
        g.sources.push_back({surface.get(), {rect}, Transform::identity()});
        return g;
    }
};

TEST(TileGroupMapper, RoundsTheFrameToWholeTilesAndPassesSettingsOn) {
    MapperFixture f;
    // 1920 is exactly 30 tiles of 64. 1080 is 67.5 tiles of 16 and rounds up to 68, which gives
    // 1088. Likewise 1000 x 600 becomes 16 x 38 tiles, 1024 x 608.
    f.mapper.setSize({1920, 1080});
    EXPECT_EQ(f.mapper.size(), (PixelSize{1920, 1088}));
    f.mapper.setSize({1000, 600});
    EXPECT_EQ(f.mapper.size(), (PixelSize{1024, 608}));
    f.mapper.setPacking(2);
    f.mapper.selectChannel(1);
    EXPECT_EQ(f.log.calls, "size1920x1088 size1024x608 packing2 channel1 ");
    EXPECT_EQ(f.writer.calls, "geometry8,2:1920x1088 geometry8,2:1024x608 format2 channel1 ");
}

TEST(TileGroupMapper, AlignsRegionsToTheFullResolutionGrid) {
    struct Case {
        RectL region, group;
    };
    // Regions grow outwards to tile borders. The second one spans columns 60 to 69 and rows 10 to
    // 19, crosses a border on both axes and so needs four tiles. The third is aligned already and
    // must not grow.
    const Case cases[] = {
        {{70, 20, 10, 10}, {64, 16, 64, 16}},
        {{60, 10, 10, 10}, {0, 0, 128, 32}},
        {{0, 0, 64, 16}, {0, 0, 64, 16}},
        {{128, 32, 1, 1}, {128, 32, 64, 16}},
    };
    for (const Case& c : cases) {
        MapperFixture f;
        f.mapper.encode({f.region(c.region)});
        ASSERT_EQ(f.log.groups.size(), 1u);
        EXPECT_EQ(f.log.groups[0].rect, c.group) << c.region;
        EXPECT_EQ(f.log.groups[0].rect2, RectL{});
        EXPECT_EQ(f.log.grid.width, 64);
        // The source is read through its own current transform.
        ASSERT_EQ(f.log.groups[0].sources.size(), 1u);
        EXPECT_TRUE(Transform::equals(f.log.groups[0].sources.front().transform,
                                      Transform::translation({8, 4})));
    }
}

TEST(TileGroupMapper, HalfResolutionHalvesRegionsOntoTheSmallerGrid) {
    MapperFixture f;
    f.mapper.setMode(3);
    // All four numbers halve without remainder onto the grid of 63 x 15: the region starts at its
    // second column and row and covers two tiles each way.
    f.mapper.encode({f.region({126, 30, 252, 60})});
    ASSERT_EQ(f.log.groups.size(), 1u);
    EXPECT_EQ(f.log.groups[0].rect, (RectL{63, 15, 126, 30}));
    EXPECT_EQ(f.log.grid.width, 63);
    EXPECT_EQ(f.log.grid.height, 15);
    const TileGroupSource& source = f.log.groups[0].sources.front();
    // The encoder gets a half-size view in place of the surface. The view's own transform carries
    // the scaling, as the last check shows; what remains for reading it is the halved shift, {8,
    // 4} to {4, 2}.
    EXPECT_NE(source.source, f.surface.get());
    EXPECT_EQ(source.rects.front(), (RectL{63, 15, 126, 30}));
    EXPECT_TRUE(Transform::equals(source.transform, Transform::translation({4, 2})));
    ASSERT_EQ(f.log.viewTransforms.size(), 1u);
    EXPECT_TRUE(Transform::equals(
        f.log.viewTransforms[0],
        Transform::compose(Transform::scaling(0.5, 0.5), Transform::translation({8, 4}))));
}

TEST(TileGroupMapper, PaintsFillRegionsAgainWhenTheyOrTheModeChange) {
    MapperFixture f;
    f.mapper.setSize({1920, 1080});
    // New regions are painted at once, without waiting for an encode.
    f.mapper.setFillRegions({{1, 1, 3, 3, 7}});
    EXPECT_EQ(f.log.fills, (std::vector<Fill>{{{1, 1, 3, 3}, 7}}));
    f.log.fills.clear();
    f.mapper.setMode(3);
    // The same mode again goes to the writer but paints nothing more.
    f.mapper.setMode(3);
    // The halved frame is 960 x 544. Two strips of 0 come first, each from one tile before that
    // edge to one tile past it: columns 896 to 1023 and rows 528 to 559. The region follows, and
    // its halves 0.5 and 2 round outwards to {0, 0, 2, 2}.
    EXPECT_EQ(
        f.log.fills,
        (std::vector<Fill>{{{896, 0, 128, 1088}, 0}, {{0, 528, 1920, 32}, 0}, {{0, 0, 2, 2}, 7}}));
    f.log.fills.clear();
    f.mapper.setMode(0);
    // Back at full resolution the region is painted in its original size and no strips are needed.
    EXPECT_EQ(f.log.fills, (std::vector<Fill>{{{1, 1, 3, 3}, 7}}));
    EXPECT_EQ(f.writer.calls, "geometry8,2:1920x1088 mode3 mode3 mode0 ");
}

TEST(TileGroupMapper, ReportsInvalidModesAndNullSources) {
    test::AssertScope asserts;
    MapperFixture f;
    f.mapper.setMode(1);
    EXPECT_EQ(asserts.count(), 1u);
    // An invalid mode is reported yet still stored, so the test sets a valid one before it
    // encodes.
    EXPECT_EQ(f.mapper.mode(), 1);
    TileGroup broken = f.region({0, 0, 64, 16});
    broken.sources.push_back({nullptr, {}, Transform::identity()});
    f.mapper.setMode(0);
    f.mapper.encode({broken});
    EXPECT_EQ(asserts.count(), 2u);
    // The null source is left out: the encoder could not read it.
    EXPECT_EQ(f.log.groups[0].sources.size(), 1u);
    // The half-resolution path builds views of its sources, so it needs the null check too, with
    // one report per encode.
    f.mapper.setMode(3);
    f.mapper.encode({broken});
    EXPECT_EQ(asserts.count(), 3u);
    EXPECT_EQ(f.log.groups[0].sources.size(), 1u);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
