/*
 * Checks how a command's write frames a block and how BitWriter packs codes. FillCommand supplies
 * a body of chosen size that can also fail or throw, and MemoryBlockSink records whether each
 * block was sent, refused or abandoned. The bit-writer tests use plain byte vectors instead,
 * comparing exact output first and then behaviour at small capacities.
 */
#include "core/encoder/blocks/BlockCommand.h"
#include "core/encoder/codedtile/BitWriter.h"
#include "core/encoder/tests/MemoryBlockSink.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

using test::MemoryBlockSink;

// A command with a body of a given size.
class FillCommand final : public BlockCommand {
public:
    explicit FillCommand(std::size_t bodyBytes) : bodyBytes_(bodyBytes) {}
    // The body is still put in full before failure is returned, whereas throwInBody throws before
    // the first body byte.
    bool failBody = false;
    bool throwInBody = false;

protected:
    void putOpcode() override { sink().putU8(0x7E); }
    bool putBody() override {
        if (throwInBody)
            throw std::runtime_error("body");
        // Bytes count up from 0, so a byte's value tells its place in the body, modulo 256.
        for (std::size_t i = 0; i < bodyBytes_; ++i)
            sink().putU8(static_cast<std::uint8_t>(i));
        return !failBody;
    }

private:
    std::size_t bodyBytes_;
};

TEST(BlockFrame, BlocksUpToTheLimitAreSentWithTheirLength) {
    MemoryBlockSink sink;
    // Two length bytes and one opcode byte come before the body, so this block fills the limit
    // exactly.
    FillCommand exact(maxBlockBytes - 3);
    EXPECT_TRUE(exact.write(sink));
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(sink.sent[0].size(), 3940u);
    // The length is little-endian and does not count its own two bytes: 3940 - 2 = 3938.
    EXPECT_EQ(sink.sent[0][0] | sink.sent[0][1] << 8, 3938);
    EXPECT_EQ(sink.sent[0][2], 0x7E);

    FillCommand over(maxBlockBytes - 2);
    over.dirty = true;
    EXPECT_FALSE(over.write(sink));
    EXPECT_EQ(sink.sent.size(), 1u);
    ASSERT_EQ(sink.refused.size(), 1u);
    EXPECT_EQ(sink.refused[0].size(), 3941u);
    EXPECT_FALSE(over.dirty); // ended: the block was the sink's to keep or drop
}

TEST(BlockFrame, WritesPastTheBufferAreNotMadeAndTheBlockIsNotSent) {
    MemoryBlockSink sink(64);
    FillCommand tooLarge(100);
    EXPECT_FALSE(tooLarge.write(sink));
    EXPECT_TRUE(sink.sent.empty());
    ASSERT_EQ(sink.refused.size(), 1u);
    EXPECT_EQ(sink.refused[0].size(), 64u);
    // The last byte that fits is body byte 60, because three header bytes come first: 63 - 3 = 60.
    EXPECT_EQ(sink.refused[0][63], 60);
}

TEST(BlockFrame, FailedOrThrowingBodiesAbandonTheBlock) {
    MemoryBlockSink sink;
    FillCommand failing(10);
    failing.failBody = true;
    failing.dirty = true;
    EXPECT_FALSE(failing.write(sink));
    EXPECT_EQ(sink.abandoned, 1);
    // A failed body leaves the command dirty, unlike a finished block that the sink refused.
    EXPECT_TRUE(failing.dirty);
    FillCommand throwing(10);
    throwing.throwInBody = true;
    // The exception reaches the caller, but the block must still be abandoned on the way out.
    EXPECT_THROW(throwing.write(sink), std::runtime_error);
    EXPECT_EQ(sink.abandoned, 2);
    // An abandoned block must not stop the same sink from taking the next one.
    FillCommand fine(10);
    EXPECT_TRUE(fine.write(sink));
    EXPECT_EQ(sink.sent.size(), 1u);
}

TEST(BitWriter, PacksLeastSignificantBitFirstAndPadsToEvenLength) {
    struct Case {
        std::vector<std::pair<std::uint32_t, unsigned>> codes;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {{}, {}},
        {{{1, 1}}, {0x01, 0x00}},
        {{{0b101, 3}, {0b11, 2}}, {0x1D, 0x00}},
        {{{0xFF, 8}, {0x1, 8}}, {0xFF, 0x01}}, // ends on a byte boundary, even: no padding
        {{{0xABCDE, 20}, {0x3, 17}}, {0xDE, 0xBC, 0x3A, 0x00, 0x00, 0x00}}, // across a word
        {{{0xFFFFFFFFu, 32}, {0xFFFFFFFFu, 32}, {1, 1}},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        // The non-zero fill proves that the padding zeros are written by finish and not left over.
        // In the second code case 101 sits in bits 0-2 and 11 in bits 3-4, giving 0x1D.
        std::vector<std::uint8_t> out(16, 0xEE);
        BitWriter bits(out.data(), out.size());
        for (const auto& [value, length] : c.codes)
            bits.put(value, length);
        const std::size_t length = bits.finish();
        EXPECT_FALSE(bits.overflowed());
        ASSERT_EQ(length, c.bytes.size());
        EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + length), c.bytes);
    }
}

TEST(BitWriter, StopsAtItsCapacity) {
    // 24 bits need 3 bytes, 4 with the padding byte.
    for (std::size_t capacity : {0u, 1u, 3u, 4u, 5u, 7u, 9u}) {
        std::vector<std::uint8_t> out(capacity); // exactly: a write past it is caught
        BitWriter bits(out.data(), out.size());
        for (int i = 0; i < 8; ++i)
            bits.put(0x7, 3);
        const std::size_t length = bits.finish();
        // At capacity 3 all the code bits fit but the padding byte does not, and that already
        // counts as an overflow.
        EXPECT_EQ(bits.overflowed(), capacity < 4) << capacity;
        // The length and contents are checked only where the output fits.
        if (capacity >= 4) {
            EXPECT_EQ(length, 4u);
            EXPECT_EQ(out[2], 0xFF);
            EXPECT_EQ(out[3], 0x00);
        }
    }
}

} // namespace
} // namespace vx::nazo::vx3::encoder
