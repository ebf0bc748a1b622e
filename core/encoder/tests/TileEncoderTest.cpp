/*
 * Codes tiles into recorded blocks, plays them back through a stream decoder and compares the
 * decoded coefficients with those put in. The decoder is first fed the code tables and the quality
 * table slots. The selector that sent those slots also serves the encoder, so a quality must have
 * a slot there before a tile is coded with it. The quality in force lives in the shared profile,
 * so tests that select one set 64 again at the end. The raw block writer is tested for its size
 * limit and the operations each kind refuses.
 */
#include "core/encoder/tiles/TileEncoder.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/blocks/StateCommands.h"
#include "core/encoder/framestore/IfbAddressCalculatorImpl.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/MemoryBlockSink.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/encoder/tests/SharedProfile.h"
#include "core/encoder/tiles/RawBlockWriter.h"
#include "core/encoder/tiles/TileEncoderFactory.h"
#include "tools/streamdecode/BlockStreamDecoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vx::nazo::vx3::encoder {
namespace {

using test::sharedProfile;

// The adapter's view after the code tables of a chip family and the table slots of a frame.
test::BlockStreamDecoder adapterFor(int variant, TsTableSelector& selector,
                                    const std::vector<std::uint8_t>& qualities) {
    test::MemoryBlockSink sink;
    for (int kind = 0; kind < 5; ++kind) {
        // Variant 0 sends no table as canonical, variant 1 those up to Plane2Ac, variant 2 all
        // five.
        const bool canonical = kind <= Plane2Ac ? variant != 0 : variant == 2;
        makeCodeTableCommand(static_cast<std::uint8_t>(kind), builtInCodeTables()[kind], canonical)
            ->write(sink);
    }
    // Writes into the same sink, behind the code tables, and leaves the caller's selector knowing
    // which slot holds which quality, so encoder and decoder agree on the slots.
    selector.select(qualities, sink);
    test::BlockStreamDecoder model;
    model.applyAll(sink.sent);
    return model;
}

// Deterministic coefficients for a tile: a few non-zero values per plane.
void fillTile(TileSink& tile) {
    std::int16_t* coefficients = tile.coefficientBuffer();
    std::memset(coefficients, 0, 6144);
    for (int b = 0; b < 16; ++b) {
        for (int k = 0; k < 3; ++k) {
            std::int16_t* plane = coefficients + b * 192 + k * 64;
            plane[0] = static_cast<std::int16_t>(100 + 7 * b - 30 * k);
            plane[1 + b] = static_cast<std::int16_t>(k - 3);
            // The count is the number of zeros behind the last non-zero coefficient. That one sits
            // at 1 + b, so block 0 has 62 and block 15 has 47; moving the values above means
            // changing this too.
            tile.countArray()[3 * b + k] = static_cast<std::uint8_t>(63 - (1 + b));
        }
    }
}

TEST(TileEncoder, CodesWithTheFamilysCodebooksAndTheSlotOfTheTablesInForce) {
    for (int variant = 0; variant < 3; ++variant) {
        const auto profile = sharedProfile();
        const auto selector = std::make_shared<TsTableSelector>(*profile, 8);
        test::BlockStreamDecoder adapter = adapterFor(variant, *selector, {30, 64});
        test::RecordingBufferSinkWriter writer;
        IfbAddressCalculatorImpl store(1 << 20);
        const DefaultBlockWriterFactory blocks(writer, false, true, &store);
        const TileEncoderFactory factory(blocks, variant, profile, selector, writer);
        const auto tile = factory.create(3, 0);
        fillTile(*tile);
        profile->select(64);
        tile->selectChannel(1);
        ASSERT_TRUE(tile->encodeTile(128, 32));
        tile->selectChannel(2); // ignored: still channel 1
        ASSERT_TRUE(tile->encodeTile(192, 32));

        ASSERT_EQ(writer.blocks.size(), 2u);
        EXPECT_EQ(writer.blocks[0].channel, 3u);
        EXPECT_EQ(writer.blocks[0].blockClass, 1u);
        EXPECT_EQ(writer.blocks[1].blockClass, 1u);
        adapter.applyAll(writer.blockBytes());
        ASSERT_EQ(adapter.tiles.size(), 2u) << variant;
        const test::DecodedTile& decoded = adapter.tiles[0];
        EXPECT_EQ(decoded.x, 128);
        EXPECT_EQ(decoded.y, 32);
        for (const std::uint8_t slot : decoded.tableSlots)
            EXPECT_EQ(slot, 1); // quality 64 took the second slot
        EXPECT_EQ(adapter.slots.at(1)[0], qualityStepTables(64, false).luma);
        for (int b = 0; b < 16; ++b) {
            for (int k = 0; k < 3; ++k) {
                // The buffer is read after two encodeTile() calls, so this also requires that
                // coding leaves the coefficients as they were.
                const std::int16_t* plane = tile->coefficientBuffer() + b * 192 + k * 64;
                for (int p = 0; p < 64; ++p)
                    ASSERT_EQ(decoded.planes[b][k].coefficients[p], plane[p])
                        << variant << " " << b << " " << k << " " << p;
            }
        }
        // Stored under the tiles' keys, in key order.
        store.listFrame();
        EXPECT_EQ(store.untrackedCount(), 0u);
        EXPECT_EQ(store.addresses(), adapter.storeAddresses);
        profile->select(64);
    }
}

TEST(TileEncoder, ATileTooLargeForABlockIsSentWithoutItsFinestCoefficients) {
    // Every coefficient of every plane far from 0: coded whole, the tile needs more than a block.
    const auto profile = sharedProfile();
    // Gives values from -120 to 120 with 0 replaced by 1: -120 for i = 0, and 7919 % 241 - 120 =
    // 87 for i = 1. Having no zero matters below, where trailing zeros in a decoded plane are
    // taken as coefficients left out.
    const auto valueAt = [](int i) {
        const int v = i * 7919 % 241 - 120;
        return static_cast<std::int16_t>(v != 0 ? v : 1);
    };
    for (const bool stored : {false, true}) {
        SCOPED_TRACE(stored ? "store blocks" : "plain blocks");
        test::AssertScope asserts;
        const auto selector = std::make_shared<TsTableSelector>(*profile, 8);
        test::BlockStreamDecoder adapter = adapterFor(1, *selector, {255});
        test::RecordingBufferSinkWriter writer;
        IfbAddressCalculatorImpl store(1 << 20);
        const DefaultBlockWriterFactory blocks(writer, false, stored, &store);
        const auto tile = TileEncoderFactory(blocks, 1, profile, selector, writer).create(0, 0);
        std::int16_t* coefficients = tile->coefficientBuffer();
        for (int i = 0; i < 16 * 192; ++i)
            coefficients[i] = valueAt(i);
        // No plane ends in zeros, so all 16 x 3 = 48 counts are 0.
        std::memset(tile->countArray(), 0, 48);
        profile->select(255);
        ASSERT_TRUE(tile->encodeTile(64, 16));
        ASSERT_EQ(writer.blocks.size(), 1u);
        adapter.applyAll(writer.blockBytes());
        ASSERT_EQ(adapter.tiles.size(), 1u);
        const test::DecodedTile& decoded = adapter.tiles[0];
        EXPECT_EQ(decoded.x, 64);
        // Each plane's coarse part is as coded, its finest coefficients are left out.
        for (int b = 0; b < 16; ++b)
            for (int k = 0; k < 3; ++k) {
                const auto& plane = decoded.planes[b][k].coefficients;
                // Searches back for the last coefficient that was sent. It must lie from 4 to 62:
                // each plane loses some of its tail but keeps its first five, and whatever is kept
                // must be exact.
                int last = 63;
                while (last > 0 && plane[last] == 0)
                    --last;
                EXPECT_GE(last, 4) << b << " " << k;
                EXPECT_LT(last, 63) << b << " " << k;
                for (int p = 0; p <= last; ++p)
                    ASSERT_EQ(plane[p], valueAt(b * 192 + k * 64 + p)) << b << " " << k << " " << p;
            }
        EXPECT_EQ(asserts.count(), 0u);
    }
    profile->select(64);
}

TEST(TileEncoder, RefusesToCodeWithTablesNoSlotHolds) {
    const auto profile = sharedProfile();
    const auto selector = std::make_shared<TsTableSelector>(*profile, 8);
    test::MemoryBlockSink tables;
    selector->select({10}, tables);
    test::RecordingBufferSinkWriter writer;
    const DefaultBlockWriterFactory blocks(writer, false, false, nullptr);
    const auto tile = TileEncoderFactory(blocks, 1, profile, selector, writer).create(0, 0);
    // The slots were filled for quality 10 alone, so the tables of 11 are in none of them;
    // encodeTile() throws and nothing reaches the writer.
    profile->select(11);
    EXPECT_THROW(tile->encodeTile(0, 0), std::runtime_error);
    EXPECT_TRUE(writer.blocks.empty());
    profile->select(64);
}

TEST(RawBlockWriter, SendsWholeBlocksUpToTheLimit) {
    test::AssertScope asserts;
    test::RecordingBufferSinkWriter writer;
    const DefaultBlockWriterFactory blocks(writer, false, false, nullptr);
    // The raw kind, chosen by the 1 passed to create(), codes without quality tables, so the
    // selector may be null here.
    const TileEncoderFactory factory(blocks, 0, sharedProfile(), nullptr, writer);
    const auto raw = factory.create(7, 1);
    std::vector<std::uint8_t> bytes(3941, 0x5A);
    raw->selectChannel(1);
    raw->writeRaw(bytes.data(), 3940);
    // A block takes at most 3940 bytes. With one more the whole write is dropped, not cut short,
    // and no assertion is raised.
    raw->writeRaw(bytes.data(), 3941);
    ASSERT_EQ(writer.blocks.size(), 1u);
    EXPECT_EQ(writer.blocks[0].bytes.size(), 3940u);
    EXPECT_EQ(writer.blocks[0].channel, 7u);
    EXPECT_EQ(writer.blocks[0].blockClass, 1u);
    EXPECT_EQ(asserts.count(), 0u);

    // Each kind refuses the other's operation.
    EXPECT_FALSE(raw->encodeTile(0, 0));
    const auto selector = std::make_shared<TsTableSelector>(*sharedProfile(), 8);
    const auto tile = TileEncoderFactory(blocks, 0, sharedProfile(), selector, writer).create(0, 0);
    tile->writeRaw(bytes.data(), 10);
    // One assertion comes from encodeTile() on the raw writer, the other from writeRaw() on the
    // tile encoder, which sends nothing: the block count stays 1.
    EXPECT_EQ(asserts.count(), 2u);
    EXPECT_EQ(writer.blocks.size(), 1u);
    // Room smaller than the block: nothing is written past it.
    test::RecordingBufferSinkWriter small(100);
    // These 101 bytes are within the limit of 3940 but over the sink's 100. Unlike the overlong
    // write above, this does raise an assertion, the third.
    RawBlockWriter(small, 0).writeRaw(bytes.data(), 101);
    EXPECT_TRUE(small.blocks.empty());
    EXPECT_EQ(asserts.count(), 3u);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
