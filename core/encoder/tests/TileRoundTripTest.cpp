// Every tile the encoder writes, decoded by the independent decoder, gives back exactly the
// coefficients and counts it quantised; and those are the reference coefficients of the tile.
#include "core/encoder/quantisers/CoefficientClasses.h"
#include "core/encoder/tests/CpuPath.h"
#include "core/encoder/tests/TileContent.h"
#include "core/encoder/tests/TileHarness.h"
#include "core/encoder/transform/BlockTransformKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace vx::nazo::vx3::encoder {
namespace {

using namespace vx::nazo::vx3::encoder::test;

// Where two sets of 16 x 3 x 64 coefficients first differ, or an empty text.
std::string firstDifference(const std::int16_t* got, const std::int16_t* expected) {
    // The coefficients run by block, then plane, then position. Index 200, for example, is block
    // 1, plane 0, position 8.
    for (int i = 0; i < 16 * 192; ++i) {
        if (got[i] != expected[i])
            return "block " + std::to_string(i / 192) + " plane " + std::to_string(i / 64 % 3) +
                   " position " + std::to_string(i % 64) + ": " + std::to_string(got[i]) +
                   " instead of " + std::to_string(expected[i]);
    }
    return {};
}

// The reference coefficients of the tile: plain transform, then the reference rounding (vector
// paths round odd positive values one lower at step 2).
std::vector<std::int16_t> referenceCoefficients(const std::uint8_t* tile, int stride,
                                                const QualityStepTables& steps, bool vectorPath) {
    std::vector<std::int16_t> coefficients(16 * 192);
    for (int b = 0; b < 16; ++b) {
        std::int16_t* block = coefficients.data() + 192 * b;
        // The blocks lie in two rows of eight, and 8 pixels take 32 bytes. Block 10 starts 8 lines
        // down and 64 bytes to the right.
        rgbTransformReference(tile + (b / 8) * 8 * stride + (b % 8) * 32, stride, block, block + 64,
                              block + 128);
        for (int k = 0; k < 3; ++k) {
            const auto classStep = classSteps(k == 0 ? steps.luma : steps.chroma);
            for (int p = 0; p < 64; ++p) {
                const int x = block[64 * k + p], s = classStep[coefficientClass[p]];
                // The reciprocal is cut to a whole number, and that is part of the expected
                // result: at step 3, x = 2 gives 3 * 21845 = 65535, which shifts down to 0 where a
                // true division would give 1. At step 2, x = 5 gives 6 * 32768 >> 16 = 3, and the
                // vector paths give 2. A plain division here would not match the quantisers.
                int quantised = ((x + s / 2) * (65536 / s)) >> 16;
                if (vectorPath && s == 2 && x > 0 && x % 2)
                    --quantised;
                block[64 * k + p] = static_cast<std::int16_t>(quantised);
            }
        }
    }
    return coefficients;
}

// The decoded tile laid out like the coder's buffers.
struct DecodedBuffers {
    std::vector<std::int16_t> coefficients = std::vector<std::int16_t>(16 * 192);
    std::vector<std::uint8_t> counts = std::vector<std::uint8_t>(48);

    // Blocks and planes are written in the order of the coder's buffers, 192 values a block and
    // one count a plane, so both arrays can be compared element by element.
    explicit DecodedBuffers(const DecodedTile& tile) {
        for (int b = 0; b < 16; ++b) {
            for (int k = 0; k < 3; ++k) {
                std::copy(tile.planes[b][k].coefficients.begin(),
                          tile.planes[b][k].coefficients.end(),
                          coefficients.begin() + 192 * b + 64 * k);
                counts[3 * b + k] = static_cast<std::uint8_t>(tile.planes[b][k].trailingZeros);
            }
        }
    }
};

TEST(TileRoundTrip, EveryContentQualityStyleAndPathDecodesToTheQuantisedCoefficients) {
    // Codebook variants: 0 all tree style, 1 canonical AC codebooks, 2 all canonical.
    const bool styles[3][2] = {{false, false}, {true, false}, {true, true}};
    // Per content one frame of 8 x 4 tiles, with a margin so that the tiles start at (5, 3) and
    // no row is 16-byte aligned; quality q codes tile q mod 32.
    constexpr int width = 8 * 64 + 8, height = 4 * 16 + 4, stride = width * 4;
    std::vector<std::vector<std::uint8_t>> frames;
    for (Content content : allContents)
        frames.push_back(makeFrame(content, width, height, static_cast<unsigned>(content) + 1));
    int tiles = 0, refused = 0;
    for (CpuPath path : supportedCpuPaths()) {
        // The path has to be in force before the harness is built, because quantisers are chosen
        // from the processor flags at that moment. It lasts for the three variants.
        const ScopedCpuPath scoped(path);
        for (int variant = 0; variant < 3; ++variant) {
            TileHarness harness(0, styles[variant][0], styles[variant][1]);
            for (int q = 0; q < 256; ++q) {
                // The middle variant runs at every fifth quality, 52 of the 256, which shortens
                // the test.
                if (variant == 1 && q % 5 != 0)
                    continue;
                harness.setQuality(static_cast<std::uint8_t>(q));
                for (std::size_t c = 0; c < std::size(allContents); ++c) {
                    const Content content = allContents[c];
                    harness.sink.clear();
                    // The variant shifts the choice, so quality 0 codes tiles 0, 1 and 2 in turn.
                    // Tile 10 is in the second row, third column, and starts at row 3 + 16 = 19
                    // and column 5 + 128 = 133.
                    const int tile = (q + variant) % 32;
                    const std::uint8_t* pixels = frames[c].data() + (3 + 16 * (tile / 8)) * stride +
                                                 (5 + 64 * (tile % 8)) * 4;
                    // The position written into the command is independent of where the pixels
                    // come from. It runs up to 1856 across and 1056 down, so the position fields
                    // are tested over a wide range.
                    const auto x = static_cast<std::uint16_t>(64 * (q % 30));
                    const auto y = static_cast<std::uint16_t>(16 * (q % 67));
                    const auto slot = static_cast<std::uint8_t>(q % 16);
                    const std::string where = nameOf(path) + " " + nameOf(content) + " q " +
                                              std::to_string(q) + " variant " +
                                              std::to_string(variant);
                    const bool sent = harness.code(pixels, stride, x, y, slot);
                    std::vector<std::uint8_t> command;
                    if (sent) {
                        ASSERT_EQ(harness.sink.sent.size(), 1u) << where;
                        // The first two bytes of a block hold its length; decode takes the command
                        // after them.
                        command.assign(harness.sink.sent[0].begin() + 2,
                                       harness.sink.sent[0].end());
                    } else {
                        ASSERT_EQ(harness.sink.refused.size(), 1u) << where;
                        command.assign(harness.sink.refused[0].begin() + 2,
                                       harness.sink.refused[0].end());
                        // A refusal is accepted for one reason, a block above the size limit; the
                        // 2 puts the length field back into the sum. The refused bytes are decoded
                        // like the others, so very large tiles are checked as well.
                        ASSERT_GT(command.size() + 2, maxBlockBytes) << where;
                        ++refused;
                    }
                    ++tiles;
                    DecodedTile decodedTile;
                    try {
                        decodedTile = harness.decoder.decode(command.data(), command.size());
                    } catch (const DecodeError& error) {
                        FAIL() << where << ": " << error.what();
                    }
                    ASSERT_EQ(decodedTile.x, x) << where;
                    ASSERT_EQ(decodedTile.y, y) << where;
                    std::array<std::uint8_t, 16> slots;
                    slots.fill(slot);
                    ASSERT_EQ(decodedTile.tableSlots, slots) << where;
                    const DecodedBuffers decoded(decodedTile);
                    // This compares the decoder with the encoder's buffers, and the counts follow.
                    // Neither would notice a wrong quantisation, since both sides would hold the
                    // same wrong values; the comparison with the reference below covers that.
                    ASSERT_EQ(firstDifference(decoded.coefficients.data(),
                                              harness.buffers.coefficients()),
                              "")
                        << where;
                    ASSERT_TRUE(std::equal(decoded.counts.begin(), decoded.counts.end(),
                                           harness.buffers.counts()))
                        << where;
                    ASSERT_EQ(firstDifference(harness.buffers.coefficients(),
                                              referenceCoefficients(pixels, stride, harness.steps,
                                                                    path != CpuPath::Plain)
                                                  .data()),
                              "")
                        << where;
                }
            }
        }
    }
    // The totals go into the test report, where they show how many tiles ran and how many were too
    // large to send.
    RecordProperty("tiles", tiles);
    RecordProperty("refused", refused);
}

TEST(TileRoundTrip, DecoderNoticesCorruptStreams) {
    TileHarness harness(160, true, true);
    const std::vector<std::uint8_t> frame = makeFrame(Content::Text, 64, 16, 8);
    ASSERT_TRUE(harness.code(frame.data(), 256, 0, 0, 1));
    const std::vector<std::uint8_t>& block = harness.sink.sent.at(0);
    // The untouched block must decode first, so that the failures below can be put down to the
    // changes made.
    EXPECT_NO_THROW(harness.decoder.decodeBlock(block));
    std::vector<std::uint8_t> longer = block;
    longer.insert(longer.end(), {0, 0});
    // The length is raised along with the two added bytes and so agrees with the block. The
    // decoder has to notice that data is left over after the tile.
    longer[0] = static_cast<std::uint8_t>(longer[0] + 2);
    EXPECT_THROW(harness.decoder.decodeBlock(longer), DecodeError);
    std::vector<std::uint8_t> wrongLength = block;
    // Here the data is untouched and the length claims one byte more than there is.
    ++wrongLength[0];
    EXPECT_THROW(harness.decoder.decodeBlock(wrongLength), DecodeError);
    // The block was written with canonical AC codebooks. Read with the tree style, the same bits
    // mean other codes, and the decoder must fail instead of returning a wrong tile.
    DecoderTables otherStyle = harness.decoderTables;
    otherStyle.acCanonical = false;
    EXPECT_THROW(CodedTileDecoder(otherStyle).decodeBlock(block), DecodeError);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
