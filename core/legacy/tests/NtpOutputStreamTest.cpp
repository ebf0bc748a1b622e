/*
 * Runs an NtpOutputStream against a test peer on the loopback address and compares what each side
 * saw. Bytes written are gathered into datagrams of one sequence byte and up to 1471 payload
 * bytes, sent under a window of four, and acknowledged by the peer; flush(true) waits for that, so
 * the tests call it before they look at the peer. Peer options bring in loss, silence, late
 * acknowledgements or a small return ring, and failures surface as error codes thrown from the
 * constructor or from flush.
 */
#include "core/legacy/network/NtpOutputStream.h"
#include "core/legacy/tests/network/NtpTestPeer.h"
#include "core/sys/errors/Exceptions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace vx::nazo {
namespace {

using Clock = std::chrono::steady_clock;
using Peer = test::NtpTestPeer;

// The generator's sequence is fixed by the standard for a given seed, so a failing run can be
// repeated with the same bytes.
std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::mt19937 random(seed);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// Writes the bytes in pieces of varied sizes (small ones gathered, large ones direct).
void writeInPieces(NtpOutputStream& stream, const std::vector<std::uint8_t>& bytes,
                   std::uint32_t seed) {
    std::mt19937 random(seed);
    // The sizes lie around the 1471-byte payload limit: one below, equal, one above. A size of 0
    // must return 0 and leaves the position alone; the loop goes on with the next draw. The
    // modulus below must match the number of entries.
    const std::uint32_t sizes[] = {0, 1, 7, 300, 1470, 1471, 1472, 5000, 20000};
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto n = static_cast<std::uint32_t>(
            std::min<std::size_t>(sizes[random() % 9], bytes.size() - at));
        ASSERT_EQ(stream.write(bytes.data() + at, n), static_cast<int>(n));
        at += n;
    }
}

TEST(NtpOutputStream, DeliversEveryByteOnceInOrder) {
    Peer peer({});
    NtpOutputStream stream("127.0.0.1", peer.port());
    // More than 256 packets: the sequence byte wraps while the counters go on.
    const auto bytes = randomBytes(400000, 1);
    writeInPieces(stream, bytes, 2);
    stream.flush(true);
    EXPECT_TRUE(stream.isIdle());
    EXPECT_EQ(peer.received(), bytes);
    const auto packets = peer.packets();
    // 400000 bytes at 1471 each need at least 272 packets. The assertion stops the test before
    // packets[260] could be read out of range; that packet's sequence byte is 260 - 256 = 4.
    ASSERT_GT(packets.size(), 260u);
    // The handshake answered 0xFF: the first packet is 0x00, full packets carry 1471 bytes.
    EXPECT_EQ(packets[0][0], 0x00);
    EXPECT_EQ(packets[0].size(), 1472u);
    EXPECT_EQ(packets[1][0], 0x01);
    EXPECT_EQ(packets[260][0], 260 % 256);
}

TEST(NtpOutputStream, RecoversFromLossWithNothingLostOrDuplicated) {
    for (double loss : {0.01, 0.10}) {
        Peer::Options options;
        options.loss = loss;
        options.seed = 7;
        // Peer and stream are new for each loss rate, so the second rate starts with fresh
        // counters and an empty record.
        Peer peer(options);
        NtpOutputStream stream("127.0.0.1", peer.port());
        const auto bytes = randomBytes(300000, 3);
        writeInPieces(stream, bytes, 4);
        stream.flush(true);
        EXPECT_TRUE(stream.isIdle()) << loss;
        EXPECT_EQ(peer.received(), bytes) << loss;
    }
}

TEST(NtpOutputStream, KeepsAtMostFourPacketsInFlight) {
    // The peer holds its acknowledgement until six new packets came: a window of four sends four,
    // waits for the retransmission timer and goes back, and never gets further ahead.
    Peer::Options options;
    options.ackEvery = 6;
    Peer peer(options);
    NtpOutputStream stream("127.0.0.1", peer.port());
    const auto bytes = randomBytes(40 * 1471, 8);
    writeInPieces(stream, bytes, 9);
    stream.flush(true);
    EXPECT_EQ(peer.received(), bytes);
    // Equality checks both sides: a larger window would give more than four, a smaller one fewer.
    EXPECT_EQ(peer.mostBetweenAcks(), 4);
}

TEST(NtpOutputStream, FlushSendsThePartlyFilledPacket) {
    Peer peer({});
    NtpOutputStream stream("127.0.0.1", peer.port());
    const auto bytes = randomBytes(10, 5);
    stream.write(bytes.data(), 10);
    // Ten bytes don't fill a packet, so they wait in the stream, and waiting bytes already count
    // as not idle.
    EXPECT_FALSE(stream.isIdle());
    stream.flush(true);
    EXPECT_TRUE(stream.isIdle());
    EXPECT_EQ(peer.received(), bytes);
    ASSERT_EQ(peer.packets().size(), 1u);
    // One sequence byte and the ten payload bytes; a short packet is not padded.
    EXPECT_EQ(peer.packets()[0].size(), 11u);
}

TEST(NtpOutputStream, SilentDeviceFailsTheConstructorWithCode8) {
    Peer::Options options;
    options.silent = true;
    Peer peer(options);
    const auto start = Clock::now();
    try {
        NtpOutputStream stream("127.0.0.1", peer.port());
        FAIL() << "connected to a silent device";
    } catch (const sys::ErrorCodeException& e) {
        EXPECT_EQ(e.getCode(), 8);
    }
    // Only a lower bound is checked, so a slow machine can't fail the test. The clock starts
    // before the constructor because the connection attempts happen inside it.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
    EXPECT_EQ(peer.connectRequests(), 3);
}

TEST(NtpOutputStream, TenRetransmissionsEndTheStreamWithCode7) {
    Peer::Options options;
    // Only data is dropped, so the handshake succeeds and the constructor returns. The 100 bytes
    // fit in one packet and are merely gathered by write(), which is why the error is expected
    // from flush().
    options.dropAllData = true;
    Peer peer(options);
    NtpOutputStream stream("127.0.0.1", peer.port());
    const auto bytes = randomBytes(100, 6);
    stream.write(bytes.data(), 100);
    try {
        stream.flush(true);
        FAIL() << "flush succeeded without acknowledgement";
    } catch (const sys::ErrorCodeException& e) {
        EXPECT_EQ(e.getCode(), 7);
    }
    EXPECT_EQ(stream.state(), NtpOutputStreamState::Disconnected);
}

TEST(NtpOutputStream, ReadsTheBackChannelAcrossRingWraps) {
    Peer::Options options;
    options.ringSize = 16;
    Peer peer(options);
    NtpOutputStream stream("127.0.0.1", peer.port());
    std::uint8_t empty[4];
    EXPECT_EQ(stream.read(empty, 4), 0);
    std::vector<std::uint8_t> sent;
    std::vector<std::uint8_t> got;
    const std::uint8_t ping = 0x55;
    // 16 * 256 bytes and more: the wrap count passes 255 back to 0.
    for (int round = 0; round < 300; ++round) {
        // Chunks are 1 to 16 bytes long, so no chunk exceeds the 16-byte ring, and each is read
        // before the next is sent.
        const auto chunk = randomBytes(1 + round % 16, static_cast<std::uint32_t>(round));
        peer.sendBack(chunk);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
        // The stream learns of returned bytes from the peer's answers, so each round sends one
        // byte and waits for its acknowledgement before reading.
        stream.write(&ping, 1);
        stream.flush(true);
        std::uint8_t buffer[64];
        int n = 0;
        while ((n = stream.read(buffer, sizeof buffer)) > 0)
            got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, sent);
}

TEST(NtpOutputStream, ScramblesEveryPacketWithTheChosenScrambler) {
    Peer peer({});
    NtpOutputStream stream("127.0.0.1", peer.port());
    stream.setScrambler(generatedObfuscator());
    const auto bytes = randomBytes(5000, 8);
    stream.write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    stream.flush(true);
    std::vector<std::uint8_t> plain;
    for (const auto& packet : peer.packets()) {
        // Scrambling a second time with the same sequence byte undoes it, and that byte travels
        // unscrambled at index 0. The block is filled out to 1472 bytes for the scrambler; only
        // the packet's own length, less the sequence byte, goes into the result.
        sys::Block block;
        block.bytes.resize(1472);
        std::copy(packet.begin(), packet.end(), block.bytes.begin());
        generatedObfuscator().scramble(block, packet[0]);
        plain.insert(plain.end(), block.bytes.begin() + 1,
                     block.bytes.begin() + static_cast<std::ptrdiff_t>(packet.size()));
    }
    EXPECT_EQ(plain, bytes);
    EXPECT_NE(peer.received(), bytes);
}

} // namespace
} // namespace vx::nazo
