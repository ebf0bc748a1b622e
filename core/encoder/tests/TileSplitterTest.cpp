/*
 * Checks the tile splitter and the DMA format helpers against tables of expected results. The
 * splitter runs through the default block writer factory into a recording writer, and each
 * recorded block is then replayed by a stream decoder, so both the raw block fields and the
 * decoded tile commands are compared. The DMA tests call plain functions and cover accepted
 * values, the exact error texts and the stride arithmetic.
 */
#include "core/encoder/blocks/TileSplitter.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/blocks/DmaFormat.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

TEST(TileSplitter, SendsOneFullTileCommandPerTileTouched) {
    struct Case {
        std::int32_t x, y, width, height;
        std::vector<std::array<int, 2>> tiles;
    };
    // Tiles start at the rectangle's own corner: {10, 5, 70, 20} ends at x 80 and y 25, so steps
    // of 64 and 16 give x 10 and 74, y 5 and 21, row by row. A width or height of zero gives no
    // tile.
    const Case cases[] = {
        {0, 0, 64, 16, {{0, 0}}}, {10, 5, 70, 20, {{10, 5}, {74, 5}, {10, 21}, {74, 21}}},
        {0, 0, 0, 16, {}},        {0, 0, 64, 0, {}},
        {0, 0, 1, 1, {{0, 0}}},
    };
    for (const Case& c : cases) {
        test::RecordingBufferSinkWriter writer;
        const DefaultBlockWriterFactory factory(writer, false, false, nullptr);
        createTileSplitter(factory)->split(c.x, c.y, c.width, c.height);
        // A wrong block count ends the test here, before the loop indexes blocks that may not
        // exist.
        ASSERT_EQ(writer.blocks.size(), c.tiles.size()) << c.x << "," << c.width;
        test::BlockStreamDecoder model;
        for (std::size_t i = 0; i < c.tiles.size(); ++i) {
            const auto& block = writer.blocks[i];
            EXPECT_EQ(block.channel, 0u);
            EXPECT_EQ(block.blockClass, 0u);
            EXPECT_EQ(block.bytes.size(), 16u);
            EXPECT_EQ(block.bytes[2], 2);
            // One decoder takes all blocks of a case, so its command i belongs to block i.
            model.apply(block.bytes);
            EXPECT_EQ(model.tileCommands[i].x, c.tiles[i][0]);
            EXPECT_EQ(model.tileCommands[i].y, c.tiles[i][1]);
            // The size stays 64 x 16 even for the 1 x 1 rectangle.
            EXPECT_EQ(model.tileCommands[i].width, 64);
            EXPECT_EQ(model.tileCommands[i].height, 16);
        }
    }
}

TEST(DmaFormat, MapsNumbersFourCCsAndPixelSizes) {
    const char* const names[] = {"NM16", "NM32", "NM24", "NM30"};
    const int sizes[] = {2, 4, 3, 4};
    for (DmaFormat format = 0; format < 4; ++format) {
        EXPECT_EQ(dmaFourCC(format), sys::FourCC(names[format]));
        EXPECT_EQ(dmaFormatFromFourCC(names[format]), format);
        EXPECT_EQ(dmaBytesPerPixel(format), sizes[format]);
    }
    // The values just below and just above the valid range 0 to 3.
    for (const DmaFormat bad : {-1, 4}) {
        try {
            dmaBytesPerPixel(bad);
            FAIL() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unknown DMA format");
        }
        EXPECT_THROW(dmaFourCC(bad), std::runtime_error);
    }
    for (const char* bad : {"NM08", "XRGB"}) {
        try {
            dmaFormatFromFourCC(bad);
            FAIL() << bad;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Unknown fourCC");
        }
    }
}

TEST(DmaFormat, StrideRoundsToTilesThenToTheAlignment) {
    struct Case {
        std::int32_t width, format, alignment, minimum, stride;
    };
    // Width 100 rounds up to 128 pixels: 512 bytes at 4 a pixel, 384 at 3, and 512 again once 384
    // is aligned to 256. Width 5000 becomes 5056 pixels or 20224 bytes, which 4096 alignment
    // raises to 20480, above the minimum.
    const Case cases[] = {
        {100, 1, 0, 0, 512},  {100, 2, 0, 0, 384},           {100, 2, 256, 0, 512},
        {64, 0, 0, 256, 256}, {1920, 1, 4096, 16384, 16384}, {5000, 1, 4096, 16384, 20480},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dmaStride(c.width, c.format, c.alignment, c.minimum), c.stride) << c.width;
    test::AssertScope asserts;
    // The minimum 300 exceeds the 256 bytes needed but is no multiple of the alignment: one
    // assertion is counted and 300 still comes back.
    EXPECT_EQ(dmaStride(64, 1, 256, 300), 300);
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_THROW(dmaStride(64, 7, 0, 0), std::runtime_error);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
