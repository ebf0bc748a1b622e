// The RGB, planar and DMA tile-group coders: what reaches the adapter for the groups they code.

#include "core/encoder/blocks/BlockWriter.h"
#include "core/encoder/coders/DmaTileGroupEncoder.h"
#include "core/encoder/coders/RctTileCoder.h"
#include "core/encoder/coders/RgbTileCoder.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/CoderWorld.h"
#include "core/encoder/tests/QuietBlockWriter.h"
#include "core/encoder/tests/TileContent.h"
#include "core/pixel/geometry/Geometry.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;
using test::SourceFrame;

// The coder works from the world's own profile, and expectTilesOf computes its expected tiles from
// that same profile, so a change of quality there moves both sides together.
std::unique_ptr<RgbTileCoder> makeRgbCoder(test::CoderWorld& world) {
    return std::make_unique<RgbTileCoder>(world.profile, world.tiles.create(0, 0),
                                          RgbKernelChooser(chooseRgbTransform),
                                          encoderstats::createStatsGatherer());
}

std::unique_ptr<RctTileCoder> makeRctCoder(test::CoderWorld& world) {
    return std::make_unique<RctTileCoder>(world.profile, world.tiles.create(0, 0),
                                          PlaneTransformFactory(makeThirdPassReduction),
                                          encoderstats::createStatsGatherer());
}

// The group holds a raw pointer to the source's surface, so the SourceFrame must outlive the
// encode call; the tests keep it in a named local. The RGB tests leave the damaged list empty,
// while the planar and DMA tests name the rectangles that are to be copied into the coder's own
// frame.
TileGroup groupOver(const RectL& rect, const SourceFrame& source, std::vector<RectL> damaged = {}) {
    TileGroup group;
    group.rect = rect;
    group.sources.push_back({source.surface.get(), std::move(damaged), source.transform});
    return group;
}

// The target as the RGB coder sees it: the source's pixels inside its inner rectangle, the fill
// colour elsewhere.
std::vector<std::uint8_t> paddedTarget(const SourceFrame& source, const RectL& inner, int width,
                                       int height, std::uint32_t fill) {
    // Rows are packed at 4 bytes a pixel, so the stride that callers pass on is 4 * width.
    std::vector<std::uint8_t> target(static_cast<std::size_t>(width) * height * 4);
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u) {
            // The source's first pixel lands on the corner of the inner rectangle: with inner.x at
            // 4, column 4 takes source column 0 and columns 0 to 3 take the fill. The inner
            // rectangle may reach past the target, since the loops walk the target and so clip it,
            // but it must not be larger than the source.
            std::uint8_t* out = &target[(static_cast<std::size_t>(v) * width + u) * 4];
            if (u >= inner.x && u < inner.x + inner.width && v >= inner.y &&
                v < inner.y + inner.height)
                std::memcpy(out,
                            &source.pixels[(static_cast<std::size_t>(v - inner.y) * source.width +
                                            (u - inner.x)) *
                                           4],
                            4);
            else
                std::memcpy(out, &fill, 4);
        }
    return target;
}

// Every tile of the group reached the adapter once and decodes to the target's coefficients.
void expectTilesOf(const test::CoderWorld& world, const RectL& group,
                   const std::vector<std::uint8_t>& target, int targetWidth) {
    // Counts how often each position was coded, so that a tile sent twice fails as well as one
    // left out.
    std::map<std::pair<int, int>, int> seen;
    for (const test::DecodedTile& tile : world.decoded()) {
        ++seen[{tile.x, tile.y}];
        // The target starts at the frame's origin, which lets a tile's position index it directly.
        // A whole tile is read from there, so the group has to lie inside the target.
        const test::ExpectedTile expected = test::expectedTile(
            *world.profile, &target[(static_cast<std::size_t>(tile.y) * targetWidth + tile.x) * 4],
            4 * targetWidth);
        EXPECT_EQ(test::tileDifference(tile, expected), "");
    }
    std::size_t tiles = 0;
    // Looking up a position that was not coded inserts it with a count of 0, which fails the
    // comparison with 1. After the loop the map therefore holds every grid position, and the size
    // check below fails if a tile was also sent anywhere else. A group of 192 x 48 gives 3 * 3 = 9
    // tiles.
    for (int y = group.y; y < group.y + group.height; y += 16)
        for (int x = group.x; x < group.x + group.width; x += 64, ++tiles)
            EXPECT_EQ((seen[{x, y}]), 1) << x << "," << y;
    EXPECT_EQ(seen.size(), tiles);
}

TEST(RgbTileCoder, CodesInnerTilesInPlaceAndPadsBorderBlocksWithTheFillColour) {
    struct Case {
        const char* name;
        int width, height;
        double x, y;
    };
    // The group is 192 x 48 in each case, so nine tiles are expected even where the source covers
    // few of them. The 40 x 20 source touches two tiles of the first column; the other seven are
    // pure fill and must still be coded.
    const Case cases[] = {
        {"half-pixel offset: columns 0-3 are fill", 150, 40, 3.5, 2},
        {"narrower than a tile: one border strip", 40, 20, 10, 0},
        {"aligned and whole: inner tiles only", 192, 48, 0, 0},
        {"a source beyond the group's right and bottom", 300, 100, 0, 0},
    };
    const std::uint32_t fill = 0x00336699;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::CoderWorld world;
        auto coder = makeRgbCoder(world);
        // The one-pixel rectangle does not limit the fill: the target expects this colour at all
        // pixels of the group outside the source.
        coder->fill({0, 0, 1, 1}, fill);
        const SourceFrame source(test::makeFrame(test::Content::Random, c.width, c.height, 7),
                                 c.width, c.height, c.x, c.y);
        const RectL group{0, 0, 192, 48};
        coder->encode({groupOver(group, source)}, {64, 16});
        // The inner rectangle comes from the surface's bounds, so a fractional offset is settled
        // by the same geometry code for the expected picture. Pixels that the source covers in
        // part count as border and take the fill.
        const RectL inner = sys::geometry::innerRect(source.surface->bounds());
        expectTilesOf(world, group, paddedTarget(source, inner, 192, 48, fill), 192);
    }
}

TEST(RgbTileCoder, KeepsTheFillColourAfterAnEmptyFillAndAcceptsPacking2Only) {
    test::CoderWorld world;
    auto coder = makeRgbCoder(world);
    coder->fill({0, 0, 1, 1}, 0x00FF0000);
    // A rectangle of width 0 is empty although its height is 3, and its colour must not replace
    // the one set before.
    coder->fill({5, 5, 0, 3}, 0x0000FF00);
    const SourceFrame source(test::makeFrame(test::Content::Text, 8, 8, 1), 8, 8, 0, 0);
    coder->encode({groupOver({0, 0, 64, 16}, source)}, {64, 16});
    expectTilesOf(world, {0, 0, 64, 16}, paddedTarget(source, {0, 0, 8, 8}, 64, 16, 0x00FF0000),
                  64);

    EXPECT_NO_THROW(coder->setPacking(2));
    // The exception is caught by hand because its text is compared too; EXPECT_THROW would check
    // the type alone.
    try {
        coder->setPacking(0);
        ADD_FAILURE() << "packing 0 was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Packing not supported");
    }
}

TEST(RgbTileCoder, CodesTheHalfResolutionGridBlockByBlockAndEnds) {
    test::CoderWorld world;
    auto coder = makeRgbCoder(world);
    // The source is larger than the group on purpose. Tiles step by 63 x 15 but each still codes
    // 64 x 16 pixels, so the tile at (63, 15) reads columns 63 to 126 and rows 15 to 30, one
    // beyond the 126 x 30 group on both axes.
    const SourceFrame source(test::makeFrame(test::Content::Gradient, 200, 60, 3), 200, 60);
    coder->encode({groupOver({0, 0, 126, 30}, source)}, {63, 15});
    const auto tiles = world.decoded();
    // Two steps of 63 across and two of 15 down give four tiles. expectTilesOf cannot check them,
    // as it walks a grid of 64 x 16.
    ASSERT_EQ(tiles.size(), 4u);
    const auto target = paddedTarget(source, {0, 0, 200, 60}, 200, 60, 0);
    for (const test::DecodedTile& tile : tiles) {
        EXPECT_TRUE(tile.x == 0 || tile.x == 63);
        EXPECT_TRUE(tile.y == 0 || tile.y == 15);
        EXPECT_EQ(test::tileDifference(
                      tile, test::expectedTile(*world.profile, &target[(tile.y * 200 + tile.x) * 4],
                                               800)),
                  "");
    }
}

TEST(RctTileCoder, CodesTheRgbPathsCoefficientsFromItsPlanarFrame) {
    for (const test::Content content : test::allContents) {
        SCOPED_TRACE(test::nameOf(content));
        test::CoderWorld world;
        auto coder = makeRctCoder(world);
        // The planar frame has to exist before encode: tiles are read from it, and source pixels
        // get into it through the damaged rectangles. The rectangle given below covers the whole
        // frame, so the result can be compared with the source's own pixels.
        coder->setSize(128, 32);
        const SourceFrame source(test::makeFrame(content, 128, 32, 11), 128, 32);
        coder->encode({groupOver({0, 0, 128, 32}, source, {{0, 0, 128, 32}})}, {64, 16});
        expectTilesOf(world, {0, 0, 128, 32}, source.pixels, 128);
    }
}

TEST(RctTileCoder, KeepsItsPlanarFrameAcrossFramesAndClearsItOnANewSize) {
    test::CoderWorld world;
    auto coder = makeRctCoder(world);
    coder->setSize(64, 32);
    // Clipped to the frame, this leaves columns 0 to 7 and rows 0 to 7. White has equal channels,
    // so plane 0 becomes 255 and both difference planes stay 0.
    coder->fill({-8, -8, 16, 16}, 0x00FFFFFF); // white, partly outside
    EXPECT_EQ(coder->plane(0)[0], 255);
    EXPECT_EQ(coder->plane(1)[0], 0);
    EXPECT_EQ(coder->plane(2)[7 * 64 + 7], 0);
    EXPECT_EQ(coder->plane(0)[8], 0);          // right of the rectangle
    EXPECT_EQ(coder->plane(0)[8 * 64], 0);     // below it
    coder->fill({100, 0, 10, 10}, 0x00FFFFFF); // wholly outside: nothing
    coder->fill({0, 0, 1, 1}, 0x00102030);
    // Red is 16, green 32 and blue 48. Plane 0 is (64 + 48 + 16) >> 2 = 32, plane 1 is red less
    // green, -16, and plane 2 is blue less green, 16. The difference planes therefore need signed
    // samples.
    EXPECT_EQ(coder->plane(0)[0], (2 * 0x20 + 0x30 + 0x10) >> 2);
    EXPECT_EQ(coder->plane(1)[0], 0x10 - 0x20);
    EXPECT_EQ(coder->plane(2)[0], 0x30 - 0x20);

    coder->setSize(64, 32); // the same size keeps the samples
    // Sample 1 still holds the earlier white, because the last fill covered sample 0 alone.
    EXPECT_EQ(coder->plane(0)[1], 255);
    // A damaged rectangle below the row's band changes nothing in it.
    const SourceFrame source(test::makeFrame(test::Content::Random, 64, 32, 5), 64, 32);
    coder->encode({groupOver({0, 0, 64, 16}, source, {{0, 16, 64, 16}})}, {64, 16});
    EXPECT_EQ(coder->plane(0)[1], 255);
    // Row 20 lies inside the damaged rectangle but outside the group's rows 0 to 15, so nothing
    // was copied there either.
    EXPECT_EQ(coder->plane(0)[20 * 64], 0);

    coder->setSize(128, 32); // a new size clears
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(coder->plane(k)[0], 0);
}

// A source of 32 x 8 pixels drawn twice as large: every frame sample takes the source pixel
// under it, nearest neighbour, also in a damaged part that begins inside a source pixel.
TEST(RctTileCoder, SamplesAScaledSourceNearestNeighbour) {
    // None of the three channels wraps: blue ends at 31 * 7 + 7 = 224, green at 203 and red at 93.
    // One step in x moves the luma by 2 or 3 and one step in y by 14 or 15, so a sample taken from
    // a neighbouring source pixel is noticed.
    std::vector<std::uint8_t> pixels(32 * 8 * 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            std::uint8_t* p = &pixels[static_cast<std::size_t>(y * 32 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y); // B
            p[1] = static_cast<std::uint8_t>(y * 29);    // G
            p[2] = static_cast<std::uint8_t>(x * 3);     // R
        }
    const auto luma = [&](int x, int y) {
        const std::uint8_t* p = &pixels[static_cast<std::size_t>(y * 32 + x) * 4];
        return (2 * p[1] + p[0] + p[2]) >> 2;
    };
    const auto scaling = sys::geometry::Transform::scaling(2, 2);
    const auto surface =
        sys::createSurface(pixels.data(), 32 * 4, 32, 8, sys::FourCC("XRGB"), scaling);
    // Damaged rectangles are in frame samples, not source pixels. The second one begins at column
    // 3, row 1, in the middle of source pixel (1, 0), and ends before column 12 and row 8.
    const struct { RectL damaged; } cases[] = {{{0, 0, 64, 16}}, {{3, 1, 9, 7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.damaged));
        test::CoderWorld world;
        auto coder = makeRctCoder(world);
        coder->setSize(64, 16);
        TileGroup group;
        group.rect = {0, 0, 64, 16};
        group.sources.push_back({surface.get(), {c.damaged}, scaling});
        coder->encode({group}, {64, 16});
        for (int v = 0; v < 16; ++v)
            for (int u = 0; u < 64; ++u) {
                // The frame is new and therefore zero, so a sample outside the damaged part must
                // still read 0; a copy that rounds the rectangle out to whole source pixels would
                // fail here.
                const bool inside = u >= c.damaged.x && u < c.damaged.x + c.damaged.width &&
                                    v >= c.damaged.y && v < c.damaged.y + c.damaged.height;
                ASSERT_EQ(coder->plane(0)[v * 64 + u], inside ? luma(u / 2, v / 2) : 0)
                    << u << ", " << v;
            }
        // Sample 5 of row 0 comes from source pixel (2, 0), where red is 2 * 3 = 6 and green 0.
        // The second rectangle starts at row 1, which leaves this sample at 0.
        EXPECT_EQ(coder->plane(1)[5], c.damaged.x == 0 ? 6 : 0) << "R - G of source pixel 2";
    }
}

TEST(Pool, HandsTheBufferGivenBackLastOutFirst) {
    Pool pool;
    const Pool::Buffer* first = nullptr;
    {
        auto a = pool.acquire();
        auto b = pool.acquire();
        EXPECT_NE(a.get(), b.get());
        // The size marks this buffer. It comes back with its old size, so whoever acquires a
        // buffer must not expect an empty one.
        a->resize(100);
        // The raw pointer is kept for comparing addresses and is not read through after the buffer
        // has gone back.
        first = a.get();
        b.reset();
        a.reset(); // a is at the front now
    }
    auto again = pool.acquire();
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(again->size(), 100u) << "buffers only ever grow";
}

TEST(RctTileCoder, ReportsAndSkipsTilesOutsideItsPlanarFrame) {
    test::AssertScope asserts;
    test::CoderWorld world;
    auto coder = makeRctCoder(world);
    coder->setSize(64, 16);
    const SourceFrame source(test::makeFrame(test::Content::Flat, 64, 16, 2), 64, 16);
    // The group spans four tiles and the planar frame holds just the one at (0, 0). The other
    // three are each reported once and left out, which gives one decoded tile and three reports.
    coder->encode({groupOver({0, 0, 128, 32}, source, {{0, 0, 64, 16}})}, {64, 16});
    EXPECT_EQ(world.decoded().size(), 1u);
    EXPECT_EQ(asserts.count(), 3u);
}

// Records the raw rectangles; the rest of the block writer is not used by the DMA encoder.
class RawRectRecorder final : public test::QuietBlockWriter {
public:
    struct Sent {
        RectL rect;
        std::vector<std::uint8_t> pixels; // the rectangle's rows, packed
    };
    // The rows are copied during the call because the source is a view of the encoder's surface,
    // whose content can change with the next fill or encode. Packing them drops the pitch, so a
    // test can index pixels by the rectangle's width alone.
    void sendRawRect(const RectL& rect, const sys::pixel::ConstFrameBuffer& source) override {
        const int bytesPerPixel = dmaBytesPerPixel(dmaFormatFromFourCC(source.format));
        Sent sent{rect, {}};
        for (int v = rect.y; v < rect.y + rect.height; ++v) {
            const std::uint8_t* row = source.data + v * source.pitch + rect.x * bytesPerPixel;
            sent.pixels.insert(sent.pixels.end(), row, row + rect.width * bytesPerPixel);
        }
        rects.push_back(std::move(sent));
    }

    std::vector<Sent> rects;
};

TEST(DmaTileGroupEncoder, FillsEachFormatWithItsPixelValue) {
    struct Case {
        int format;
        std::vector<std::uint8_t> white;
    };
    // The bytes stand in memory order, lowest first, and their number is the format's pixel size:
    // 2, 4, 3 and 4 bytes.
    const Case cases[] = {
        {0, {0xFF, 0xFF}},
        {1, {0xFF, 0xFF, 0xFF, 0x00}},
        {2, {0xFF, 0xFF, 0xFF}},
        {3, {0xFF, 0xFF, 0xFF, 0x3F}}, // 1023 in each 10-bit field, bits 30 and 31 clear
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        RawRectRecorder writer;
        DmaTileGroupEncoder encoder(writer);
        encoder.setPacking(c.format);
        encoder.setSize(128, 16);
        // Clipped to the 128 x 16 surface, the rectangle covers columns 64 to 127 and rows 0 to 7.
        // The checks below take its first and last pixel and one neighbour on each open side.
        encoder.fill({64, -8, 128, 16}, 0x00FFFFFF); // the inside half only
        const auto& surface = encoder.surface();
        const std::size_t n = c.white.size();
        EXPECT_EQ(std::vector<std::uint8_t>(surface.data + 64 * n, surface.data + 65 * n), c.white);
        EXPECT_EQ(surface.data[7 * surface.pitch + 127 * n], c.white[0]);
        EXPECT_EQ(surface.data[8 * surface.pitch + 64 * n], 0); // below the rectangle
        EXPECT_EQ(surface.data[63 * n], 0);                     // left of it
    }
    EXPECT_EQ(DmaTileGroupEncoder::pixelValue(0, 0x00FF0000), 0xF800u);
    // An 8-bit channel widens to 10 bits by repeating its top two bits at the bottom: 0x80 becomes
    // 512 + 2 = 514, and 255 becomes 1023, so full intensity stays full.
    EXPECT_EQ(DmaTileGroupEncoder::pixelValue(3, 0x00000080), (0x80u << 2) | 2u);
}

TEST(DmaTileGroupEncoder, SendsBandsOfSixteenOrEightRowsFromItsSurface) {
    for (const int format : {0, 1, 2, 3}) {
        SCOPED_TRACE(format);
        RawRectRecorder writer;
        DmaTileGroupEncoder encoder(writer);
        encoder.setPacking(format);
        encoder.setSize(128, 32);
        encoder.fill({0, 0, 128, 32}, 0x00204060);
        TileGroup group;
        group.rect = {0, 0, 128, 16}; // no sources: the surface's content as it is
        encoder.encode({group}, {64, 16});
        // Formats of 4 bytes a pixel split a tile of 16 rows into two bands of 8, the smaller ones
        // send it whole. The 128 x 16 group thus gives four rectangles or two, and the first two
        // lie side by side in both cases.
        const int band = dmaBytesPerPixel(format) == 4 ? 8 : 16;
        ASSERT_EQ(writer.rects.size(), static_cast<std::size_t>(2 * 16 / band));
        EXPECT_EQ(writer.rects[0].rect, (RectL{0, 0, 64, band}));
        EXPECT_EQ(writer.rects[1].rect, (RectL{64, 0, 64, band}));
        const std::uint32_t value = DmaTileGroupEncoder::pixelValue(format, 0x00204060);
        EXPECT_EQ(writer.rects[0].pixels[0], value & 0xFF);
        EXPECT_EQ(writer.rects[0].pixels.size(),
                  static_cast<std::size_t>(64 * band * dmaBytesPerPixel(format)));
    }
}

TEST(DmaTileGroupEncoder, CopiesTheDamagedRectanglesOfItsSourcesBeforeSending) {
    RawRectRecorder writer;
    DmaTileGroupEncoder encoder(writer);
    encoder.setPacking(1);
    encoder.setSize(64, 16);
    const SourceFrame source(test::makeFrame(test::Content::Random, 64, 16, 9), 64, 16);
    encoder.encode({groupOver({0, 0, 64, 16}, source, {{0, 0, 64, 16}})}, {64, 16});
    ASSERT_EQ(writer.rects.size(), 2u);
    // Format 1 has 4 bytes a pixel, so the tile arrives in two bands. The lower one is checked
    // because it shows the row offset: its pixel i is source pixel 64 * 8 + i. Byte 1 of a pixel
    // is compared, which is green on both sides.
    EXPECT_EQ(writer.rects[1].rect, (RectL{0, 8, 64, 8}));
    for (int i = 0; i < 64 * 8; ++i) // NM32 keeps red, green and blue of the pixel
        ASSERT_EQ(writer.rects[1].pixels[4 * i + 1], source.pixels[4 * (64 * 8 + i) + 1]) << i;
}

TEST(DmaTileGroupEncoder, CodesTheHalfResolutionGridWithoutAReportPerGroup) {
    test::AssertScope asserts;
    RawRectRecorder writer;
    DmaTileGroupEncoder encoder(writer);
    encoder.setPacking(2);
    encoder.setSize(128, 32);
    TileGroup group;
    // The group is two tiles of 63 x 15. Two groups in each of three frames make twelve
    // rectangles, each of the full 15 rows, as this format has 3 bytes a pixel.
    group.rect = {0, 0, 126, 15};
    for (int frame = 0; frame < 3; ++frame)
        encoder.encode({group, group}, {63, 15});
    EXPECT_EQ(asserts.count(), 0u);
    ASSERT_EQ(writer.rects.size(), 3u * 2 * 2);
    EXPECT_EQ(writer.rects[0].rect, (RectL{0, 0, 63, 15}));
    EXPECT_EQ(writer.rects[1].rect, (RectL{63, 0, 63, 15}));
}

TEST(DmaTileGroupEncoder, RefusesAnUnknownFormatAndKeepsItsSurface) {
    RawRectRecorder writer;
    DmaTileGroupEncoder encoder(writer);
    // No packing is set before this, so the surface has the encoder's initial format, which the
    // last check names.
    encoder.setSize(64, 16);
    encoder.fill({0, 0, 64, 16}, 0x00FFFFFF);
    try {
        encoder.setPacking(7);
        ADD_FAILURE() << "format 7 was accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unknown DMA format");
    }
    // After the refusal a fill no longer paints: this black one leaves the white bytes standing.
    // The surface also keeps its old format, so its size and content still match.
    encoder.fill({0, 0, 64, 16}, 0);
    EXPECT_EQ(encoder.surface().data[0], 0xFF);
    EXPECT_EQ(encoder.surface().format, sys::FourCC("NM24"));
}

} // namespace
} // namespace vx::nazo::vx3::encoder
