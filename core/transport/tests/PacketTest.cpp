/*
 * Pins down the parts of the transport that need no USB device: the packet layout, the session and
 * sequence byte, the protocol buffers with their pool, the running average and the per-stream
 * policy tables. Expected values are mostly written as literal bytes and numbers, so a change of
 * layout or table shows up here before it reaches a real transfer. The buffer tests build on one
 * rule, that a commit names the new end of the data and not its length. The pool tests rest on a
 * second one, that destroying a handle gives its buffer back.
 */
#include "core/transport/Packet.h"
#include "core/transport/AverageStatistic.h"
#include "core/transport/ProtocolBufferFifo.h"
#include "core/transport/StreamPolicies.h"
#include "core/transport/tests/TransportWorld.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vx::nazo::vx3::transport {
namespace {

using namespace std::chrono_literals;

// The length field leaves out the first 4 bytes of the packet, so a bare 16-byte header carries
// length 12 and a packet of 144 bytes carries 140. The wire size is the 16-byte header plus the
// payload.
TEST(Packet, HeadersHaveTheSizesOfTheirTypes) {
    struct Case {
        std::uint8_t type;
        std::uint32_t payload;
        std::uint32_t wireSize;
    };
    for (const Case& c : {Case{packet::Nop, 0, 16}, Case{packet::Reset, 0, 16},
                          Case{packet::Trans, packet::TransPayloadSize, 32},
                          Case{packet::Map, packet::MapPayloadSize, 144},
                          Case{packet::MapReset, packet::MapPayloadSize, 144}}) {
        // Filling with 0xEE first makes the zeros expected in bytes 0 and 15 prove that
        // writeHeader wrote them, which a zeroed buffer could not show.
        std::vector<std::uint8_t> bytes(c.wireSize, 0xEE);
        packet::writeHeader(bytes.data(), c.type, 0x10, 0, c.payload);
        const auto view = packet::parse(bytes.data(), bytes.size());
        ASSERT_TRUE(view) << int(c.type);
        EXPECT_EQ(view->packetSize, c.wireSize);
        EXPECT_EQ(view->type, c.type);
        EXPECT_EQ(view->flags, 0x10);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[15], 0);
    }
}

TEST(Packet, ParsingChecksEveryLengthAgainstTheBytesReceived) {
    std::vector<std::uint8_t> bytes(1200, 0);
    // Extra length 6, length 1018: 1000 payload bytes from byte 22.
    packet::writeU16(bytes.data() + 2, 1018);
    bytes[4] = packet::Data;
    bytes[11] = 6;
    // More bytes than the packet needs are accepted: it ends at 1018 + 4 = 1022 of the 1200 given,
    // and the payload length comes from the packet, not from the buffer.
    auto view = packet::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->payload - bytes.data(), 22);
    EXPECT_EQ(view->payloadLength, 1000u);

    // One byte short of the 1022 the packet takes; the call after it gives one byte less than a
    // header.
    EXPECT_FALSE(packet::parse(bytes.data(), 1021)) << "the packet runs past the bytes given";
    EXPECT_FALSE(packet::parse(bytes.data(), 15));
    packet::writeU16(bytes.data() + 2, 17); // below 12 + extra length 6
    EXPECT_FALSE(packet::parse(bytes.data(), bytes.size()));

    // This has to overwrite the extra length 6 left in byte 11. If it stayed, length 12 would be
    // below 12 + 6 and the packet would be refused.
    packet::writeHeader(bytes.data(), packet::Nop, 0, 0, 0);
    view = packet::parse(bytes.data(), 16);
    ASSERT_TRUE(view) << "length 12 is a whole packet with an empty payload";
    EXPECT_EQ(view->payloadLength, 0u);
}

TEST(Packet, TransCarriesTheStreamAndItsFlags) {
    std::uint8_t bytes[32];
    packet::writeTrans(bytes, 0x43, 5, 0x9);
    // 12 header bytes counted by the length field plus the 16 payload bytes of a TRANS; the stream
    // id is the first payload byte and the flags follow at byte 18.
    EXPECT_EQ(packet::readU16(bytes + 2), 28);
    EXPECT_EQ(bytes[4], packet::Trans);
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[8], 0x43);
    EXPECT_EQ(bytes[16], 5);
    EXPECT_EQ(packet::readU16(bytes + 18), 0x9);
}

TEST(Packet, BlockFieldsAndBlockNumbers) {
    // The top bit marks the last fragment, the fragment number starts at bit 12, and the block
    // number is in the low bits: 0x8203 is last, fragment 0, block 0x203 = 515, while 0x2001 is
    // fragment 2 of block 1.
    const auto field = packet::decodeBlockField(0x8203);
    EXPECT_EQ(field.block, 515);
    EXPECT_EQ(field.fragment, 0);
    EXPECT_TRUE(field.last);
    EXPECT_EQ(packet::decodeBlockField(0x2001).fragment, 2);
    // Block numbers run from 0 to 1023 and then start again.
    EXPECT_EQ(packet::nextBlock(1023), 0);
    EXPECT_EQ(packet::nextBlock(7), 8);
}

TEST(SessionSeq, ByteFormsAndRangeErrors) {
    // The sequence sits in the top 3 bits and the session in the low 5: 2 << 5 | 3 = 0x43. The
    // next sequence after 7 is 0, and the carry must not reach the session bits.
    EXPECT_EQ(SessionSeq(3, 2).value(), 0x43);
    EXPECT_EQ(SessionSeq(31, 7).value(), 0xFF);
    EXPECT_EQ(SessionSeq(4, 7).next().value(), SessionSeq(4, 0).value());

    struct Case {
        std::uint8_t session;
        std::uint8_t sequence;
        const char* message;
    };
    // The last case breaks both limits and shows that the session is checked first. The exceptions
    // are caught by hand because the message is compared as well as the type.
    for (const Case& c : {Case{32, 0, "Session out of range"}, Case{0, 8, "Sequence out of range"},
                          Case{255, 255, "Session out of range"}}) {
        try {
            SessionSeq(c.session, c.sequence);
            ADD_FAILURE() << "no exception for " << int(c.session) << "," << int(c.sequence);
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // All 256 byte values belong to some valid pair, 0xFF being session 31 with sequence 7, so a
    // default-made object has no byte to stand for "none" and value() throws instead.
    const SessionSeq none;
    EXPECT_FALSE(none.isValid());
    try {
        (void)none.value();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "SessionSeq value is invalid");
    }
}

TEST(ProtocolBuffer, CommitsAppendSegmentsAndReportTheLimit) {
    ProtocolBuffer buffer(65536, 1024);
    std::uint8_t* start = buffer.start();
    // Each commit passes the new end position, and the segment runs from the previous end to it.
    // Repeating start + 10 therefore gives a segment of length 0, which still counts as one of the
    // segments.
    EXPECT_FALSE(buffer.commit(start + 10));
    EXPECT_FALSE(buffer.commit(start + 10));
    EXPECT_FALSE(buffer.commit(start + 30));
    ASSERT_EQ(buffer.segments().size(), 3u);
    EXPECT_EQ(buffer.segments()[1].length, 0u);
    EXPECT_EQ(buffer.segments()[2].start, start + 10);
    EXPECT_EQ(buffer.room(), 65506u);
    EXPECT_EQ(buffer.writePosition(), start + 30);

    ProtocolBuffer two(64, 2);
    EXPECT_FALSE(two.commit(two.start() + 1));
    // The result turns true on the commit that uses up the segment limit, here the second of two,
    // even though 62 of the 64 bytes are still free.
    EXPECT_TRUE(two.commit(two.start() + 2));
}

TEST(ProtocolBuffer, ACommitPastTheRoomIsRefusedSoNoWritePassesTheEnd) {
    test::AssertWorld world;
    ProtocolBuffer buffer(64, 1024);
    buffer.commit(buffer.start() + 60);
    // Position 70 is past the 64 bytes of the buffer. The commit records one assertion failure and
    // changes nothing, so the 4 free bytes and the single segment of the first commit remain.
    buffer.commit(buffer.start() + 70);
    EXPECT_EQ(world.recorder.count(), 1u);
    EXPECT_EQ(buffer.room(), 4u);
    EXPECT_EQ(buffer.segments().size(), 1u);
}

TEST(ProtocolBufferFifo, SixteenBuffersThenTheSeventeenthWaitsForOneToComeBack) {
    ProtocolBufferFifo pool;
    std::vector<ProtocolBufferPtr> out;
    for (int i = 0; i < 16; ++i)
        out.push_back(pool.acquire());
    // Leaves a segment in the buffer that will go round, so that the checks on room and segments
    // below can tell a reset buffer from an untouched one.
    out[3]->commit(out[3]->start() + 100);
    ProtocolBuffer* expected = out[3].get();

    std::atomic<bool> got{false};
    ProtocolBufferPtr seventeenth;
    std::thread taker([&] {
        seventeenth = pool.acquire();
        got = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(got.load());
    // The only buffer given back, so the waiting thread must receive this very one. The join that
    // follows returns only once acquire has, and it also makes seventeenth readable here without a
    // lock.
    out[3].reset();
    taker.join();
    ASSERT_TRUE(seventeenth);
    EXPECT_EQ(seventeenth.get(), expected);
    EXPECT_EQ(seventeenth->room(), 65536u) << "handed out reset";
    EXPECT_TRUE(seventeenth->segments().empty());
    seventeenth.reset();
    out.clear();
}

TEST(ProtocolBufferFifo, HandsOutTheBuffersGivenBackLastFirst) {
    ProtocolBufferFifo pool;
    ProtocolBufferPtr first = pool.acquire();
    ProtocolBufferPtr second = pool.acquire();
    ProtocolBuffer* const firstBuffer = first.get();
    ProtocolBuffer* const secondBuffer = second.get();
    // Given back in the order second, first, so the first buffer is the most recent one and has to
    // come out ahead of the second.
    second.reset();
    first.reset();
    // Still in the cache of the thread that filled them, the last one most of all.
    ProtocolBufferPtr again = pool.acquire();
    ProtocolBufferPtr next = pool.tryAcquire();
    EXPECT_EQ(again.get(), firstBuffer);
    EXPECT_EQ(next.get(), secondBuffer);
}

// A statistic is attached to an instrumented object; this one has a name and no behaviour of its
// own.
class StatisticOwner : public sys::instrumentation::Instrumented {
public:
    StatisticOwner() : Identity("StatisticOwner", {}, nullptr) {}
};

TEST(AverageStatistic, AveragesTheLastHundredSamples) {
    StatisticOwner owner;
    AverageStatistic statistic(&owner, "Average Packet Wastage");
    // With no samples the average is 0 rather than a division by zero. With 1 and 2 it is 3 / 2,
    // cut down to 1.
    EXPECT_EQ(statistic.average(), 0);
    statistic.addSample(1);
    statistic.addSample(2);
    EXPECT_EQ(statistic.average(), 1);

    AverageStatistic window(&owner, "Window");
    // The one large sample makes the window visible: 1000 over 100 samples is 10, and the 101st
    // sample pushes the 1000 out, leaving 0.
    window.addSample(1000);
    for (int i = 0; i < 99; ++i)
        window.addSample(0);
    EXPECT_EQ(window.average(), 10);
    window.addSample(0);
    EXPECT_EQ(window.average(), 0) << "the first sample has left the window";
}

TEST(StreamPolicies, EndpointTables) {
    static constexpr int Error = -1;
    struct Case {
        std::uint8_t stream;
        int defaultOut;
        int korrenOut;
        int in;
    };
    const DefaultEndpointStrategy standard;
    const KorrenEndpointStrategy korren;
    // Turns a WrongStreamIdException into -1, so that one table can hold endpoints and refusals
    // side by side. Any other exception passes through and fails the test.
    const auto answer = [](auto&& call) {
        try {
            return static_cast<int>(call());
        } catch (const WrongStreamIdException&) {
            return Error;
        }
    };
    // Korren spreads its streams over three OUT endpoints where the default strategy uses 0x02
    // alone, and it accepts 9 and 13, which the default refuses. Input exists for stream 5 only
    // among these cases, and both strategies agree on it.
    for (const Case& c :
         {Case{0, 0x02, 0x08, Error}, Case{1, 0x02, 0x0B, Error}, Case{2, Error, Error, Error},
          Case{4, 0x02, 0x02, Error}, Case{5, 0x02, 0x02, 0x84}, Case{7, Error, Error, Error},
          Case{9, Error, 0x08, Error}, Case{13, Error, 0x0B, Error}, Case{14, Error, Error, Error},
          Case{255, Error, Error, Error}}) {
        EXPECT_EQ(answer([&] { return standard.outEndpoint(c.stream); }), c.defaultOut)
            << int(c.stream);
        EXPECT_EQ(answer([&] { return korren.outEndpoint(c.stream); }), c.korrenOut)
            << int(c.stream);
        EXPECT_EQ(answer([&] { return standard.inEndpoint(c.stream); }), c.in) << int(c.stream);
        EXPECT_EQ(answer([&] { return korren.inEndpoint(c.stream); }), c.in) << int(c.stream);
    }
    try {
        standard.outEndpoint(2);
        ADD_FAILURE() << "no exception";
    } catch (const WrongStreamIdException& error) {
        EXPECT_STREQ(error.what(), "Invalid stream id: 2");
    }
    EXPECT_EQ(standard.transferSizeHint(), 0);
    EXPECT_EQ(korren.transferSizeHint(), 4096);
}

TEST(StreamPolicies, AlignmentsAndSessions) {
    const KorrenStreamAlignmentPolicy korren;
    for (int stream : {0, 1, 8, 13})
        EXPECT_EQ(korren.alignment(static_cast<std::uint8_t>(stream)), 8) << stream;
    for (int stream : {2, 4, 5, 7, 14, 255})
        EXPECT_EQ(korren.alignment(static_cast<std::uint8_t>(stream)), 4) << stream;
    EXPECT_EQ(DefaultStreamAlignmentPolicy().alignment(0), 4);

    const KorrenSessionIdPolicy session;
    const auto clone = session.clone();
    // The clone is held through a base pointer, so the cast is what shows that it kept the Korren
    // numbering instead of becoming a default policy.
    EXPECT_NE(dynamic_cast<KorrenSessionIdPolicy*>(clone.get()), nullptr);
    EXPECT_EQ(clone->sessionId(9, false), 9);
    EXPECT_EQ(DefaultSessionIdPolicy().clone()->sessionId(5, false), 5);
    // The alternate numbering: stream + 2 by default, 31 - stream on Korren, where every
    // session stays within 5 bits.
    EXPECT_EQ(DefaultSessionIdPolicy().sessionId(4, true), 6);
    EXPECT_EQ(session.sessionId(3, true), 28);
    // 31 - stream is largest for stream 0, where it is exactly 31, the last session number that
    // SessionSeq accepts.
    for (int stream : {0, 1, 4, 5, 8, 13})
        EXPECT_LE(session.sessionId(static_cast<std::uint8_t>(stream), true), 31) << stream;
}

} // namespace
} // namespace vx::nazo::vx3::transport
