/*
 * Turns pixels into the bytes a head's stream would receive, by running the real tile transform,
 * tile encoder and block writer against a sink that records. The two shorter entry points only
 * prepare a grid or a stride and end in encodedPixelTiles, which does the coding. There the frame
 * is committed before its tiles are coded, then accepted, presented and flushed, and only then are
 * the recorded blocks read. largestDifference closes the loop by comparing a decoded picture with
 * the source.
 */
#include "tools/nazosim/tests/EncodedFrame.h"

#include "core/encoder/blocks/BlockWriter.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/codedtile/TileBuffers.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "core/encoder/transform/TileToSkipTransformer.h"
#include "core/manager/NBufferedPageLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx::nazosim::test {

using namespace nazo::vx3::encoder;
namespace decoded = nazo::vx3::encoder::test;

// "BGRX": blue in byte 0.
constexpr std::uint32_t StandardOrder = 0x58524742;

Source::Source(const std::function<std::array<int, 3>(int, int)>& colour)
    : pixels(static_cast<std::size_t>(Width) * Height * 4, 0) {
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            // The function gives red first, while the pixel is stored blue first, as StandardOrder
            // says; the fourth byte stays 0.
            const auto [r, g, b] = colour(x, y);
            std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * Width + x) * 4];
            p[0] = static_cast<std::uint8_t>(b);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(r);
        }
    }
}

// Covers the picture row by row with each tile sent to its own place: 128 x 32 in tiles of 64 x 16
// makes four placements.
std::vector<std::uint8_t> encodedFrame(const Source& source, std::uint8_t quality) {
    std::vector<Placement> grid;
    for (int y = 0; y < Height; y += tileHeight) {
        for (int x = 0; x < Width; x += tileWidth)
            grid.push_back({x, y, x, y});
    }
    return encodedTiles(source, quality, Width, Height, grid);
}

// The width and height are those of the coded picture and may differ from the source's; the stride
// is the source's, 128 * 4 = 512 bytes.
std::vector<std::uint8_t> encodedTiles(const Source& source, std::uint8_t quality, int width,
                                       int height, const std::vector<Placement>& placements) {
    return encodedPixelTiles(source.pixels.data(), Width * 4, quality, width, height, placements,
                             0x100000);
}

std::vector<std::uint8_t> encodedPixelTiles(const std::uint8_t* pixels, int stride,
                                            std::uint8_t quality, int width, int height,
                                            const std::vector<Placement>& placements,
                                            std::uint32_t pageBytes) {
    decoded::RecordingBufferSinkWriter writer;
    const std::shared_ptr<Profile> profile = createFixedQualityProfile(quality);
    // The block writer and the tile encoder below share this selector and the profile, so both
    // work from the same tables.
    const auto selector = std::make_shared<TsTableSelector>(*profile, 8);
    const DefaultBlockWriterFactory blocks(writer, false, false, nullptr);
    auto blockWriter = createBlockWriter(
        writer, *profile, blocks,
        std::make_unique<nazo::NBufferedPageLayout>(nazo::PageLayoutParameters(3, pageBytes, 0, 0)),
        selector, {4, 1}, 1);
    // Format, geometry and quality are set before any tile is coded. The quality given here is
    // also the one whose quantisers the tiles use below.
    blockWriter->setPixelFormat(1);
    blockWriter->setGeometry({8, 2}, {width, height});
    blockWriter->commitFrame({quality});
    const TileEncoderFactory tiles(blocks, 0, profile, selector, writer);
    const auto tile = tiles.create(0, 0);
    TileBuffers buffers;
    for (const Placement& placement : placements) {
        // Reads the tile straight from the source picture: with a stride of 512, the tile at (64,
        // 16) starts at byte 16 * 512 + 64 * 4 = 8448.
        transformTile(chooseRgbTransform(StandardOrder, stride),
                      pixels + static_cast<std::size_t>(placement.sourceY) * stride +
                          placement.sourceX * 4,
                      stride, profile->quantisersFor(quality), buffers);
        // One encoder serves all placements, so its coefficients and counts must be replaced
        // before each encodeTile; otherwise a tile would be coded with data of the tile before.
        std::memcpy(tile->coefficientBuffer(), buffers.coefficients(), 6144);
        std::memcpy(tile->countArray(), buffers.counts(), 48);
        // An ASSERT cannot stand in a function that returns a value. A failure is noted in the
        // calling test, and the coding goes on.
        EXPECT_TRUE(tile->encodeTile(placement.x, placement.y));
    }
    blockWriter->acceptFrame();
    blockWriter->present();
    EXPECT_EQ(blockWriter->flushAndWait(), 0);
    std::vector<std::uint8_t> bytes;
    // The blocks are joined in the order the writer gives them, with nothing between them.
    for (const auto& block : writer.blockBytes())
        bytes.insert(bytes.end(), block.begin(), block.end());
    return bytes;
}

// One component of one pixel decides the result: a green that is off by 7 gives 7, however close
// the rest is. Equal pictures give 0.
int largestDifference(const decoded::Picture& picture, const Source& source) {
    int largest = 0;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const auto shown = picture.at(x, y);
            const std::uint8_t* p = &source.pixels[(static_cast<std::size_t>(y) * Width + x) * 4];
            // Turns the stored blue, green, red into the order in which the decoded picture gives
            // its components.
            const int sent[3] = {p[2], p[1], p[0]};
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::abs(shown[k] - sent[k]));
        }
    }
    return largest;
}

} // namespace vx::nazosim::test
