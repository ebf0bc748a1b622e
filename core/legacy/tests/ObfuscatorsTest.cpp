/*
 * Checks the scramblers that are applied to a datagram block before it is sent. A scrambler
 * changes the bytes after the sequence byte, which sits at block.offset, with a key chosen by the
 * sequence number; applying it again with the same number restores them. The tests compare blocks
 * from seeded random data, so equal seeds give equal plain bytes.
 */
#include "core/legacy/network/Obfuscators.h"
#include "core/legacy/tests/LegacyTestAccess.h"

#include <gtest/gtest.h>

#include <random>

namespace vx::nazo {
namespace {

sys::Block randomBlock(std::size_t size, std::uint32_t offset, std::uint32_t seed) {
    sys::Block block;
    block.bytes.resize(size);
    block.offset = offset;
    std::mt19937 random(seed);
    for (auto& byte : block.bytes)
        byte = static_cast<std::uint8_t>(random());
    return block;
}

TEST(Obfuscators, NullLeavesTheBlockAlone) {
    const sys::Block original = randomBlock(1472, 0, 1);
    sys::Block block = original;
    nullObfuscator().scramble(block, 17);
    EXPECT_EQ(block.bytes, original.bytes);
}

TEST(Obfuscators, ScramblingTwiceRestoresAndKeepsTheSequenceByte) {
    const ObfuscatorBase* scramblers[] = {&mavetObfuscator(), &generatedObfuscator()};
    for (const ObfuscatorBase* scrambler : scramblers) {
        // The counter is an int because a std::uint8_t would wrap to 0 before reaching 256 and the
        // loop would not end.
        for (int sequence = 0; sequence < 256; ++sequence) {
            const sys::Block original = randomBlock(1472, 4, static_cast<std::uint32_t>(sequence));
            sys::Block block = original;
            scrambler->scramble(block, static_cast<std::uint8_t>(sequence));
            EXPECT_EQ(block.bytes[4], original.bytes[4]) << sequence;
            // Bytes before the payload are not the scrambler's either.
            EXPECT_TRUE(std::equal(original.bytes.begin(), original.bytes.begin() + 5,
                                   block.bytes.begin()));
            // Without this check a scrambler that did nothing would pass the round trip below.
            EXPECT_NE(block.bytes, original.bytes) << sequence;
            scrambler->scramble(block, static_cast<std::uint8_t>(sequence));
            ASSERT_EQ(block.bytes, original.bytes) << sequence;
        }
    }
}

TEST(Obfuscators, GeneratedKeyCoversTheLargestDatagramFromEveryStart) {
    const ObfuscatorGenerated& generated = generatedObfuscator();
    for (int sequence = 0; sequence < 256; ++sequence) {
        // The sequence number picks a start below 512 in one shared key stream, so the stream must
        // hold the longest payload beyond the furthest start.
        const std::uint16_t start = generated.startOf(static_cast<std::uint8_t>(sequence));
        EXPECT_LT(start, 512);
        EXPECT_GE(ObfuscatorGeneratedTestAccess::streamLength(generated),
                  start + ObfuscatorGenerated::LongestRange);
    }
    // A jumbo datagram's block, scrambled at every start (a read past the key would show under
    // the address checker).
    for (int sequence = 0; sequence < 256; ++sequence) {
        // The extra byte is the sequence byte at offset 0, which leaves exactly LongestRange bytes
        // to scramble.
        sys::Block block = randomBlock(ObfuscatorGenerated::LongestRange + 1, 0, 3);
        const sys::Block original = block;
        generated.scramble(block, static_cast<std::uint8_t>(sequence));
        generated.scramble(block, static_cast<std::uint8_t>(sequence));
        ASSERT_EQ(block.bytes, original.bytes);
    }
}

TEST(Obfuscators, SequencesGiveDifferentKeys) {
    sys::Block a = randomBlock(64, 0, 5);
    // Both blocks hold the same plain bytes, so a difference afterwards can come only from the
    // sequence number.
    sys::Block b = a;
    generatedObfuscator().scramble(a, 1);
    generatedObfuscator().scramble(b, 2);
    EXPECT_NE(a.bytes, b.bytes);
    ObfuscatorGenerated other(0x1B1);
    // The same seed as the first block gives the same plain bytes, and sequence 1 is used again,
    // so here only the constructor value differs.
    sys::Block c = randomBlock(64, 0, 5);
    other.scramble(c, 1);
    EXPECT_NE(a.bytes, c.bytes);
}

} // namespace
} // namespace vx::nazo
