/*
 * Feeds hand-built status packets to an NtpBackChannel and checks which ring bytes it keeps. A
 * packet carries the peer's ring and the write position in it; reset() fixes the starting point,
 * and each take() stores what was written since the previous packet. The helper status() builds
 * packets, and drain() empties the store so that the next check sees only new bytes.
 */
#include "core/legacy/network/NtpBackChannel.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::nazo {
namespace {

std::vector<std::uint8_t> status(std::uint8_t ring, std::uint8_t wraps, std::uint8_t position,
                                 const std::vector<std::uint8_t>& contents) {
    std::vector<std::uint8_t> packet = {0, 0, ring, wraps, position};
    packet.insert(packet.end(), contents.begin(), contents.end());
    return packet;
}

// The buffer is as large as the whole store, so one read is enough; the count read() returns then
// trims it.
std::vector<std::uint8_t> drain(NtpBackChannel& channel) {
    std::vector<std::uint8_t> out(NtpBackChannel::StoreSize);
    out.resize(channel.read(out.data(), out.size()));
    return out;
}

TEST(NtpBackChannel, TakesOnlyTheBytesWrittenSinceTheLastPacket) {
    const std::vector<std::uint8_t> ring = {'a', 'b', 'c', 'd'};
    NtpBackChannel channel;
    const auto start = status(4, 0, 1, ring);
    channel.reset(start.data(), start.size());
    // Position counts as wraps * 4 + position, and each case starts where the previous one ended.
    // The last goes from 5 to 13: eight bytes written, a ring holds four, so four are lost.
    const struct {
        std::uint8_t wraps, position;
        std::vector<std::uint8_t> expected;
        std::int32_t lost;
    } cases[] = {
        {0, 1, {}, 0},                   // not moved
        {0, 3, {'b', 'c'}, 0},           // forward within the ring
        {1, 1, {'d', 'a'}, 0},           // across the ring's end
        {3, 1, {'b', 'c', 'd', 'a'}, 4}, // more than a ring: the oldest are gone
    };
    for (const auto& c : cases) {
        const auto packet = status(4, c.wraps, c.position, ring);
        const auto outcome = channel.take(packet.data(), packet.size());
        EXPECT_TRUE(outcome.taken);
        EXPECT_EQ(outcome.lost, c.lost);
        EXPECT_EQ(drain(channel), c.expected);
    }
}

TEST(NtpBackChannel, FollowsTheWrapCountFrom255To0) {
    std::vector<std::uint8_t> ring(16);
    for (int i = 0; i < 16; ++i)
        ring[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    NtpBackChannel channel;
    // 255 * 16 + 10 to 256 * 16 + 4 is ten bytes: indices 10 to 15, then 0 to 3.
    const auto start = status(16, 255, 10, ring);
    channel.reset(start.data(), start.size());
    const auto packet = status(16, 0, 4, ring);
    channel.take(packet.data(), packet.size());
    EXPECT_EQ(drain(channel), (std::vector<std::uint8_t>{10, 11, 12, 13, 14, 15, 0, 1, 2, 3}));
}

TEST(NtpBackChannel, RefusesPacketsShorterThanTheirRingAndIgnoresAnEmptyRing) {
    NtpBackChannel channel;
    const auto start = status(0, 0, 0, {});
    channel.reset(start.data(), start.size());
    auto empty = status(0, 9, 9, {});
    EXPECT_TRUE(channel.take(empty.data(), empty.size()).taken);
    EXPECT_EQ(channel.stored(), 0u);
    // The ring length says 8 but three bytes follow; the second call cuts even the five-byte
    // header short.
    const auto shortPacket = status(8, 1, 0, {1, 2, 3});
    EXPECT_FALSE(channel.take(shortPacket.data(), shortPacket.size()).taken);
    EXPECT_FALSE(channel.take(shortPacket.data(), 4).taken);
    EXPECT_EQ(channel.stored(), 0u);
}

TEST(NtpBackChannel, EmptiesAFullStoreBeforeAppending) {
    std::vector<std::uint8_t> ring(200, 7);
    NtpBackChannel channel;
    auto packet = status(200, 0, 0, ring);
    channel.reset(packet.data(), packet.size());
    std::uint32_t dropped = 0;
    // Each step is exactly one full ring, so nothing is lost in the ring itself. Of 5000 bytes,
    // the last five packets remain.
    for (int step = 1; step <= 25; ++step) {
        packet = status(200, static_cast<std::uint8_t>(step), 0, ring);
        dropped += channel.take(packet.data(), packet.size()).dropped;
    }
    EXPECT_EQ(dropped, 4000u);
    EXPECT_EQ(channel.stored(), 1000u);
}

} // namespace
} // namespace vx::nazo
