#include "core/encoder/quantisers/QuantiserScalar.h"
#include "core/encoder/tests/CpuPath.h"
#include "core/encoder/tests/TileContent.h"
#include "core/encoder/tests/TileHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace vx::nazo::vx3::encoder {
namespace {

using namespace vx::nazo::vx3::encoder::test;

// Packs a list of codes, each written first-sent bit first, into stream bytes.
std::vector<std::uint8_t> packBits(const std::vector<std::string>& codes) {
    std::vector<std::uint8_t> bytes;
    std::size_t bit = 0;
    for (const std::string& code : codes) {
        for (char c : code) {
            if (bit % 8 == 0)
                bytes.push_back(0);
            if (c == '1')
                bytes.back() |= static_cast<std::uint8_t>(1u << (bit % 8));
            ++bit;
        }
    }
    if (bytes.size() % 2)
        bytes.push_back(0);
    return bytes;
}

// A black tile at quality 0 in both code styles, against bytes derived by hand: every slot,
// count 0 and DC difference is the 1-bit code "0"; the count 63 is the first 13-bit code, which
// the tree style grows as 1010101010100 (value 1365) and the canonical style assigns as
// 1111110000000 (8064, most significant bit first).
TEST(CodedTileCommand, BlackTileBytesInBothStyles) {
    for (const auto& [canonical, code63] :
         {std::pair{false, "1010101010100"}, std::pair{true, "1111110000000"}}) {
        TileHarness harness(0, canonical, canonical);
        const std::vector<std::uint8_t> black(64 * 16 * 4, 0);
        ASSERT_TRUE(harness.code(black.data(), 256, 0x1234, 0x0560, 0));
        std::vector<std::string> codes(16, "0");
        for (int b = 0; b < 16; ++b) {
            codes.push_back("0");
            codes.push_back("0");
            codes.push_back(code63);
        }
        codes.insert(codes.end(), 64, "0");
        const std::vector<std::uint8_t> side = packBits(codes);
        ASSERT_EQ(side.size(), 40u);
        std::vector<std::uint8_t> expected = {54, 0, 1, 40, 0x34, 0x12, 0x60, 0x05,
                                              0,  0, 0, 0,  54,   0,    54,   0};
        expected.insert(expected.end(), side.begin(), side.end());
        ASSERT_EQ(harness.sink.sent.size(), 1u);
        EXPECT_EQ(harness.sink.sent[0], expected) << (canonical ? "canonical" : "tree");
        EXPECT_EQ(harness.sink.storeKeys[0], 0x05601234u);
    }
}

TEST(CodedTileCommand, FlatTileSendsOnlyTheFirstDcAndEmptyStreams) {
    TileHarness harness(255, false, false);
    std::vector<std::uint8_t> grey(64 * 16 * 4, 100);
    ASSERT_TRUE(harness.code(grey.data(), 256, 64, 16, 5));
    const DecodedTile tile = harness.decoder.decodeBlock(harness.sink.sent.at(0));
    EXPECT_EQ(tile.x, 64);
    EXPECT_EQ(tile.y, 16);
    for (int b = 0; b < 16; ++b) {
        EXPECT_EQ(tile.tableSlots[b], 5);
        EXPECT_EQ(tile.planes[b][0].coefficients[0], 400); // 6400 at step 16
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(tile.planes[b][k].trailingZeros, 63);
        EXPECT_EQ(tile.planes[b][1].coefficients, (std::array<std::int16_t, 64>{}));
    }
    EXPECT_EQ(tile.upperBytes, 0u);
    EXPECT_EQ(tile.lowerBytes, 0u);
    // Slots 5 bits each; counts 0, 0 (1 bit) and 63 (13 bits); the first luma DC difference,
    // 400, 19 bits; every other DC difference and the 16 closing zeros 1 bit.
    const std::size_t bits = 16 * 5 + 16 * 15 + 19 + 47 + 16;
    EXPECT_EQ(tile.sideBytes, ((bits + 7) / 8 + 1) / 2 * 2);
}

TEST(CodedTileCommand, CarriesChannelAsBlockClassAndClearsDirty) {
    TileHarness harness(128, true, false);
    const std::vector<std::uint8_t> frame = makeFrame(Content::Text, 64, 16, 3);
    harness.command.blockClass = 1;
    ASSERT_TRUE(harness.code(frame.data(), 256, 0, 0, 9));
    EXPECT_FALSE(harness.command.dirty);
    EXPECT_EQ(harness.sink.blockClasses.at(0), 1u);
    const DecodedTile tile = harness.decoder.decodeBlock(harness.sink.sent.at(0));
    EXPECT_GT(tile.upperBytes, 0u);
    EXPECT_GT(tile.lowerBytes, 0u);
}

// Random pixels at the finest quality stay just under the block limit with the built-in tables;
// chroma quantised as finely as luma takes them over it.
TEST(CodedTileCommand, TileOverTheBlockLimitIsReportedNotSent) {
    TileHarness harness(255, false, false);
    harness.chroma =
        std::make_unique<QuantiserScalar>(StepTable{64, 16, 16, 32, 1, 4, 4, 8, 1, 2, 2, 4});
    harness.quantisers.plane[1] = harness.quantisers.plane[2] = harness.chroma.get();
    const std::vector<std::uint8_t> frame = makeFrame(Content::Random, 64, 16, 1);
    EXPECT_FALSE(harness.code(frame.data(), 256, 0, 0, 0));
    EXPECT_TRUE(harness.sink.sent.empty());
    ASSERT_EQ(harness.sink.refused.size(), 1u);
    const std::vector<std::uint8_t>& block = harness.sink.refused[0];
    EXPECT_GT(block.size(), maxBlockBytes);
    // What was written is a complete command all the same.
    const DecodedTile tile = harness.decoder.decode(block.data() + 2, block.size() - 2);
    EXPECT_EQ(tile.planes[3][1].coefficients[17],
              harness.buffers.coefficients()[3 * 192 + 64 + 17]);
}

TEST(CodedTileCommand, WritingStopsAtTheEndOfTheBuffer) {
    const std::vector<std::uint8_t> frame = makeFrame(Content::Noise, 64, 16, 2);
    for (std::size_t capacity : {2u, 10u, 16u, 40u, 300u, 1200u}) {
        // The sink's buffer is exactly `capacity` bytes on the heap: a write past it is caught.
        TileHarness harness(200, false, true, capacity);
        EXPECT_FALSE(harness.code(frame.data(), 256, 0, 0, 0)) << capacity;
        EXPECT_EQ(harness.sink.abandoned, 1) << capacity;
        EXPECT_TRUE(harness.sink.sent.empty());
        EXPECT_TRUE(harness.sink.refused.empty());
    }
}

// AC codes longer than 28 bits cannot be paired into one store; such tables are written code by
// code. Counts 1, 1, ..., 1, 2 over 30 lengths give 31 symbols (-15..15), the longest 30 bits.
TEST(CodedTileCommand, LongCodeTablesRoundTrip) {
    CodeTableSet tables = builtInCodeTables();
    CodeTable longCodes(29, 1);
    longCodes.push_back(2);
    for (int kind : {Plane0Ac, Plane1Ac, Plane2Ac})
        tables[kind] = longCodes;
    for (bool canonical : {false, true}) {
        TileHarness harness(0, canonical, false);
        harness.command = CodedTileCommand(tables, canonical, false);
        DecoderTables decoderTables = harness.decoderTables;
        for (int kind : {Plane0Ac, Plane1Ac, Plane2Ac})
            decoderTables.counts[kind] = longCodes;
        const std::vector<std::uint8_t> frame = makeFrame(Content::Gradient, 64, 16, 1);
        ASSERT_TRUE(harness.code(frame.data(), 256, 0, 0, 0));
        const DecodedTile tile =
            CodedTileDecoder(decoderTables).decodeBlock(harness.sink.sent.at(0));
        int nonZero = 0;
        for (int b = 0; b < 16; ++b) {
            for (int k = 0; k < 3; ++k) {
                for (int p = 0; p < 64; ++p) {
                    ASSERT_EQ(tile.planes[b][k].coefficients[p],
                              harness.buffers.coefficients()[192 * b + 64 * k + p]);
                    nonZero += p > 0 && tile.planes[b][k].coefficients[p] != 0;
                }
            }
        }
        EXPECT_GT(nonZero, 20);
    }
}

// A tile that just fits its buffer is written as it is in a roomy one, on every path: the last
// planes are written where fewer bytes are left than a whole plane's codes could take.
TEST(CodedTileCommand, ATileThatJustFitsIsWrittenAsInARoomyBuffer) {
    for (CpuPath path : supportedCpuPaths()) {
        const ScopedCpuPath scoped(path);
        for (Content content : {Content::Noise, Content::Random}) {
            const std::vector<std::uint8_t> frame = makeFrame(content, 64, 16, 4);
            TileHarness roomy(200, false, true);
            ASSERT_TRUE(roomy.code(frame.data(), 256, 0, 0, 0));
            const std::vector<std::uint8_t>& expected = roomy.sink.sent.at(0);
            // The sink frames the command with a 2-byte length.
            TileHarness tight(200, false, true, expected.size());
            ASSERT_TRUE(tight.code(frame.data(), 256, 0, 0, 0))
                << nameOf(path) << " " << nameOf(content);
            EXPECT_EQ(tight.sink.sent.at(0), expected) << nameOf(path) << " " << nameOf(content);
        }
    }
}

// With AC codebooks of the symbols -1, 0 and 1 alone, a tile is refused when any coefficient it
// sends is outside them, wherever it stands in a plane (so in each way the codes are grouped for
// writing), and written when the value stands past the plane's last sent position.
TEST(CodedTileCommand, AValueWithoutACodeRefusesTheTileWhereverItIsSent) {
    CodeTableSet tables = builtInCodeTables();
    for (int kind : {Plane0Ac, Plane1Ac, Plane2Ac})
        tables[kind] = CodeTable{1, 2};
    std::array<std::int16_t, blocksPerTile * coefficientsPerBlock> coefficients{};
    std::array<std::uint8_t, 3 * blocksPerTile> counts{};
    const std::array<std::uint8_t, blocksPerTile> slots{};
    for (CpuPath path : supportedCpuPaths()) {
        const ScopedCpuPath scoped(path);
        CodedTileCommand command(tables, true, true);
        for (int block : {0, 9}) {
            for (int plane = 0; plane < 3; ++plane) {
                for (int position = 1; position < 64; ++position) {
                    const std::string where = nameOf(path) + " block " + std::to_string(block) +
                                              " plane " + std::to_string(plane) + " position " +
                                              std::to_string(position);
                    std::int16_t* values =
                        coefficients.data() + block * coefficientsPerBlock + plane * 64;
                    std::uint8_t& trailingZeros = counts[3 * block + plane];
                    auto writes = [&] {
                        MemoryBlockSink sink;
                        command.setTile(0, 0, counts.data(), slots.data(), coefficients.data());
                        return command.write(sink);
                    };
                    // Sent, as the last value of its plane or with more after it.
                    for (int last : {position, 63}) {
                        coefficients.fill(1);
                        counts.fill(0);
                        std::fill(values + last + 1, values + 64, std::int16_t{0});
                        trailingZeros = static_cast<std::uint8_t>(63 - last);
                        values[position] = 2;
                        EXPECT_FALSE(writes()) << where << ", last " << last;
                    }
                    // Past the last value sent.
                    if (position < 63) {
                        coefficients.fill(1);
                        counts.fill(0);
                        std::fill(values + position + 1, values + 64, std::int16_t{0});
                        trailingZeros = static_cast<std::uint8_t>(63 - position);
                        values[63] = 2;
                        EXPECT_TRUE(writes()) << where << ", value at 63 not sent";
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace vx::nazo::vx3::encoder
