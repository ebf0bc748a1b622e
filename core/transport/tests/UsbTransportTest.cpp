/*
 * Runs direct USB transports and their streams against a scripted adapter and checks the bytes
 * that arrive at each endpoint. The fixture claims the adapter through one controller, and the
 * transports of a test share that controller and one writer factory. Output goes through a stream,
 * is flushed, and is then read back from the recorded transfers; input is pushed at endpoint 0x84
 * and read through the input stream. The first use of an OUT endpoint sends a RESET, which the
 * expected packet lists and submission numbers have to count.
 */
#include "core/platform/usb/async/AsyncTransferWatcher.h"
#include "core/sys/time/StopWatchClock.h"
#include "core/transport/DirectUsbInStream.h"
#include "core/transport/DirectUsbOutStream.h"
#include "core/transport/DirectUsbTransport.h"
#include "core/transport/tests/TransportWorld.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace vx::nazo::vx3::transport {

// Reads the byte statistic that the stream keeps to itself. It stands in the named namespace
// because a type in the unnamed one below would be a different type, which the stream's class
// could not grant access to.
struct DirectUsbOutStreamTestAccess {
    static std::uint64_t bytesSent(const DirectUsbOutStream& stream) {
        return stream.bytesSent_.get();
    }
};

namespace {

using namespace std::chrono_literals;

// Counts transport errors. The counter is atomic, so an event may arrive on another thread than
// the one that reads the count. A test must unsubscribe it before it goes out of scope.
class ErrorCount : public sys::EventTemplate<TransportErrorEvent>::Handler {
public:
    void handle(const sys::EventTemplate<TransportErrorEvent>::Source*,
                const TransportErrorEvent&) override {
        ++count;
    }
    std::atomic<int> count{0};
};

// A direct transport over the scripted adapter, with the controller and writer factory that the
// transport factory would share.
class UsbTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller = std::make_shared<UsbConnectionController>(
            adapter.handle, std::make_unique<DefaultResetableEndpoints>(), clock);
        // A fatal failure in SetUp keeps the test body from running, so no test works with an
        // adapter that was not claimed.
        ASSERT_TRUE(controller->isClaimed());
    }

    // The factory gets a raw pointer to the controller's USB handle, so the controller has to
    // exist first and live longer.
    void makeWriterFactory(std::int32_t boundary) {
        writers = std::make_shared<DefaultAsyncWriterFactory>(
            controller->usbHandle().get(), sys::usb::createDefaultAsyncTransferWatcherFactory(),
            boundary);
    }

    std::unique_ptr<DirectUsbTransport> defaultTransport() {
        if (!writers)
            makeWriterFactory(0);
        return std::make_unique<DirectUsbTransport>(
            controller, writers, std::make_unique<DefaultStreamAlignmentPolicy>(),
            std::make_unique<DefaultEndpointStrategy>(),
            std::make_unique<DefaultSessionIdPolicy>());
    }

    std::unique_ptr<DirectUsbTransport> korrenTransport(std::unique_ptr<Transport> previous = {}) {
        // A factory that exists already is kept. A Korren transport made after a default one
        // therefore shares its writers and keeps the boundary 0 they were made with, instead of
        // 4096.
        if (!writers)
            makeWriterFactory(4096);
        return std::make_unique<DirectUsbTransport>(
            controller, writers, std::make_unique<KorrenStreamAlignmentPolicy>(),
            std::make_unique<KorrenEndpointStrategy>(), std::make_unique<KorrenSessionIdPolicy>(),
            std::move(previous));
    }

    std::vector<std::uint8_t> types(std::uint8_t endpoint, std::uint32_t alignment = 4) {
        std::vector<std::uint8_t> found;
        // Byte 4 of a packet is its type. The alignment has to match the streams on that endpoint,
        // or packets after a padded one are not found.
        for (const auto& bytes : adapter.packets(endpoint, alignment))
            found.push_back(bytes[4]);
        return found;
    }

    // Reads until something other than "nothing yet" comes, waiting on the stream's waitable.
    static std::int32_t readSoon(InStream& in, std::uint8_t* buffer, std::uint64_t maximum) {
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        for (;;) {
            const std::int32_t result = in.read(buffer, maximum);
            // -138 is the result for "nothing yet". Once five seconds have passed it is returned
            // like any other result, so a packet that never comes fails the comparison in the test
            // instead of hanging it.
            if (result != -138 || std::chrono::steady_clock::now() > deadline)
                return result;
            if (sys::IWaitable* waitable = in.dataWaitable())
                waitable->wait(10000);
        }
    }

    // Members are destroyed from the bottom up: the writers before the controller whose handle
    // they point to, the controller before the clock and the adapter, and the assertion root last.
    // Transports are locals of the tests and are gone before any of these.
    test::AssertWorld world;
    test::ScriptedTransportAdapter adapter;
    sys::StopWatchClock clock;
    std::shared_ptr<UsbConnectionController> controller;
    std::shared_ptr<DefaultAsyncWriterFactory> writers;
};

TEST_F(UsbTransportTest, StreamsOnOneEndpointShareOneWriterAndOneReset) {
    auto transport = defaultTransport();
    EXPECT_THROW(transport->createInStream(4), WrongStreamIdException);
    EXPECT_TRUE(adapter.device->outTransfers(0x02).empty())
        << "a refused stream id brings no writer into use";

    auto zero = transport->createOutStream(0);
    EXPECT_EQ(types(0x02), (std::vector<std::uint8_t>{packet::Reset}))
        << "the RESET goes out before the first stream is returned";
    auto one = transport->createOutStream(1);
    auto four = transport->createOutStream(4);
    auto five = transport->createInStream(5);
    ASSERT_TRUE(zero && one && four && five);

    // Four streams have produced two packets: the RESET of the shared writer and the TRANS of
    // input stream 5. The output streams stay silent until they send something.
    const auto packets = adapter.packets(0x02);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].size(), 16u);
    EXPECT_EQ(packet::readU16(packets[0].data() + 2), 12);
    EXPECT_EQ(packets[1][4], packet::Trans) << "the input stream announces itself";
    // The input stream starts at sequence 1, which gives the byte 1 << 5 | 5 = 0x25; output
    // streams start at 0.
    EXPECT_EQ(packets[1][8], SessionSeq(5, 1).value());
    EXPECT_EQ(packets[1][16], 5);
    EXPECT_EQ(packet::readU16(packets[1].data() + 18), packet::TransFlagInput);
    EXPECT_EQ(transport->kind(), TransportKind::Direct);
    EXPECT_EQ(transport->connectionController(), controller.get());
}

TEST_F(UsbTransportTest, SendPadsThePacketToTheStreamsAlignment) {
    auto transport = korrenTransport();
    auto stream = transport->createOutStream(0);
    const std::uint8_t data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // Nothing needs to have left yet when send returns. The TRANS that announces the stream and
    // the data packet are gathered and go out as one transfer at the flush.
    ASSERT_EQ(stream->send(data, sizeof data), 0);
    ASSERT_EQ(stream->flush(), 0);

    const auto transfers = adapter.device->outTransfers(0x08);
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[0].size(), 16u) << "RESET";
    // TRANS (32) and the DATA packet: 16 + 13 = 29, rounded up to 32.
    ASSERT_EQ(transfers[1].size(), 64u);
    const std::uint8_t* data_packet = transfers[1].data() + 32;
    EXPECT_EQ(transfers[1][4], packet::Trans);
    EXPECT_EQ(transfers[1][8], SessionSeq(0, 0).value());
    // The length covers 12 header bytes and 13 payload bytes. The 3 padding bytes are left out, so
    // a receiver must know the alignment to find the next packet.
    EXPECT_EQ(packet::readU16(data_packet + 2), 25);
    EXPECT_EQ(data_packet[4], packet::Data);
    EXPECT_EQ(data_packet[8], SessionSeq(0, 0).value());
    EXPECT_EQ(data_packet[16 + 12], 13);
    EXPECT_TRUE(adapter.device->outTransfers(0x02).empty()) << "stream 0 is on 0x08 for Korren";
}

// The transfer buffers go round: a short packet written where a long one lay must not carry the
// long one's bytes out in its padding.
TEST_F(UsbTransportTest, PaddingBytesAreZerosAlsoInABufferUsedBefore) {
    auto transport = korrenTransport();
    auto stream = transport->createOutStream(0);
    const std::vector<std::uint8_t> old(4000, 0xEE);
    // One flush per packet makes each long packet a transfer of its own, so BufferCount rounds
    // take the writer through its buffers and leave 0xEE behind in them.
    for (std::uint32_t i = 0; i < sys::usb::AsyncWriter::BufferCount; ++i) {
        ASSERT_EQ(stream->send(old.data(), static_cast<std::uint32_t>(old.size())), 0);
        ASSERT_EQ(stream->flush(), 0);
    }
    const std::uint8_t data[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // 200 packets of 16 + 13 bytes, padded to 32, come to 6400 bytes laid over the old contents.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(stream->send(data, sizeof data), 0);
    ASSERT_EQ(stream->flush(), 0);
    const auto transfers = adapter.device->outTransfers(0x08);
    // With more transfers than buffers, at least one buffer has been filled twice, without which
    // the test would prove nothing.
    ASSERT_GT(transfers.size(), sys::usb::AsyncWriter::BufferCount);
    const std::vector<std::uint8_t>& last = transfers.back();
    // The last long packet was flushed before the short ones began, so the final transfer holds
    // short packets alone and can be walked in steps of 32.
    ASSERT_EQ(last.size() % 32, 0u);
    for (std::size_t at = 0; at < last.size(); at += 32) {
        SCOPED_TRACE(at);
        EXPECT_EQ(packet::readU16(last.data() + at + 2), 25);
        // Header and payload take bytes 0 to 28 of each 32, so 29 to 31 are the padding.
        EXPECT_EQ(std::vector<std::uint8_t>(last.begin() + static_cast<std::ptrdiff_t>(at + 29),
                                            last.begin() + static_cast<std::ptrdiff_t>(at + 32)),
                  std::vector<std::uint8_t>(3, 0));
    }
}

// An atom is a 16-bit length followed by that many bytes. The length does not count itself, so
// atom(2000, ...) takes 2002 bytes.
std::vector<std::uint8_t> atom(std::uint16_t length, std::uint8_t fill) {
    std::vector<std::uint8_t> bytes(2u + length, fill);
    packet::writeU16(bytes.data(), length);
    return bytes;
}

TEST_F(UsbTransportTest, BuffersGoOutAsPacketsOfWholeAtoms) {
    auto transport = defaultTransport();
    auto stream = transport->createOutStream(4);
    auto* direct = dynamic_cast<DirectUsbOutStream*>(stream.get());
    ASSERT_NE(direct, nullptr);
    ProtocolBufferPtr buffer = stream->getBuffer();
    std::uint8_t* at = buffer->writePosition();
    // Each atom is committed on its own, which makes it one segment of the buffer. The segments
    // tell the stream where it may cut the data into packets.
    for (const auto& piece : {atom(2000, 0xA1), atom(2000, 0xA2), atom(100, 0xA3)}) {
        std::copy(piece.begin(), piece.end(), at);
        at += piece.size();
        buffer->commit(at);
    }
    ASSERT_EQ(stream->sendBuffer(buffer), 0);
    ASSERT_EQ(stream->flush(), 0);
    // Counts the atoms with their length fields, 2002 + 2002 + 102, but neither the packet headers
    // nor the RESET and TRANS packets.
    EXPECT_EQ(DirectUsbOutStreamTestAccess::bytesSent(*direct), 4106u);

    const auto packets = adapter.packets(0x02);
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[1][4], packet::Trans) << "a first sendBuffer announces the stream";
    EXPECT_EQ(packets[1][8], SessionSeq(4, 0).value());
    EXPECT_EQ(packet::readU16(packets[1].data() + 18), 0);
    // The first two atoms share a packet of 4004 payload bytes. Adding the third would make 4106,
    // too much for one packet, so it starts the next rather than being split.
    EXPECT_EQ(packets[2].size(), 16u + 4004u);
    EXPECT_EQ(packets[2][16 + 2], 0xA1);
    EXPECT_EQ(packets[2][16 + 2002 + 2], 0xA2);
    EXPECT_EQ(packets[3].size(), 16u + 102u);
    EXPECT_EQ(packets[3][16 + 2], 0xA3);
}

TEST_F(UsbTransportTest, AnAtomTooLargeForAnyPacketFailsTheCall) {
    auto transport = defaultTransport();
    auto stream = transport->createOutStream(4);
    ProtocolBufferPtr buffer = stream->getBuffer();
    // 4063 bytes and the length field make one segment of 4065. It cannot be divided between
    // packets, so the call fails and records one assertion, although the protocol buffer itself
    // has ample room.
    const auto big = atom(4063, 0xB0);
    std::copy(big.begin(), big.end(), buffer->writePosition());
    buffer->commit(buffer->writePosition() + big.size());
    EXPECT_EQ(stream->sendBuffer(buffer), -22);
    EXPECT_EQ(world.recorder.count(), 1u);
}

TEST_F(UsbTransportTest, FlagChangesAreAnnouncedWithTheNextSequence) {
    auto transport = defaultTransport();
    auto stream = transport->createOutStream(4);
    const std::uint8_t byte = 7;
    // The first send announces the stream with sequence 0 and flags 0. setFlags(6) comes down to 0
    // and changes nothing, while 1 and then 0 are real changes and take sequences 1 and 2.
    ASSERT_EQ(stream->send(&byte, 1), 0);
    ASSERT_EQ(stream->setFlags(6), 0) << "bits 1 and 2 cleared: flags stay 0";
    ASSERT_EQ(stream->setFlags(1), 0);
    ASSERT_EQ(stream->setFlags(0), 0);
    ASSERT_EQ(stream->flush(), 0);

    std::vector<std::uint8_t> sequences;
    std::vector<std::uint16_t> flags;
    for (const auto& bytes : adapter.packets(0x02)) {
        if (bytes[4] == packet::Trans) {
            // The sequence is the top 3 bits of the session byte.
            sequences.push_back(static_cast<std::uint8_t>(bytes[8] >> 5));
            flags.push_back(packet::readU16(bytes.data() + 18));
        }
    }
    EXPECT_EQ(sequences, (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(flags, (std::vector<std::uint16_t>{0, 1, 0}));
}

TEST_F(UsbTransportTest, InputStreamHandsOutItsDataPacketsAndDropsTheRest) {
    auto transport = defaultTransport();
    auto in = transport->createInStream(5);
    const std::uint8_t mine = SessionSeq(5, 1).value();
    std::vector<std::uint8_t> payload(30);
    // Each payload byte holds its own index, so the values read back show the position: the third
    // read of 10 ends with byte 29.
    for (std::size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<std::uint8_t>(i);

    std::uint8_t buffer[64] = {};
    adapter.device->pushIn(0x84, test::makePacket(packet::Data, mine, payload));
    // A read smaller than the packet takes part of it, and the rest is kept for the following
    // reads.
    EXPECT_EQ(readSoon(*in, buffer, 10), 10);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(readSoon(*in, buffer, 10), 10);
    EXPECT_EQ(readSoon(*in, buffer, 10), 10);
    EXPECT_EQ(buffer[9], 29);
    EXPECT_EQ(in->read(buffer, 10), -138) << "the next packet is fetched";

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::int32_t result;
    };
    std::vector<std::uint8_t> overlong = test::makePacket(packet::Data, mine, payload);
    // Length 200 announces 204 bytes where 46 arrive, and the length 4 written below is less than
    // the 12 that any header needs.
    packet::writeU16(overlong.data() + 2, 200);
    std::vector<std::uint8_t> belowHeader = test::makePacket(packet::Data, mine, payload);
    packet::writeU16(belowHeader.data() + 2, 4);
    // Data with the right session but another sequence gives -5, apart from the -22 for input that
    // is malformed or not a data packet, so a caller can tell the two apart.
    const std::vector<Case> cases = {
        {"MAP", test::makePacket(packet::Map, mine, std::vector<std::uint8_t>(128)), -22},
        {"NOP", test::makePacket(packet::Nop, mine, {}), -22},
        {"another sequence", test::makePacket(packet::Data, SessionSeq(5, 2).value(), payload), -5},
        {"a short read", {1, 2, 3, 4, 5}, -22},
        {"four zero bytes", {0, 0, 0, 0}, -22},
        {"a length past the bytes received", overlong, -22},
        {"a length below the header", belowHeader, -22},
    };
    for (const Case& c : cases) {
        adapter.device->pushIn(0x84, c.bytes);
        EXPECT_EQ(readSoon(*in, buffer, sizeof buffer), c.result) << c.what;
        // Every rejection leaves a read pending: the next packet still arrives.
        adapter.device->pushIn(0x84, test::makePacket(packet::Data, mine, {9, 8, 7}));
        EXPECT_EQ(readSoon(*in, buffer, sizeof buffer), 3) << "after " << c.what;
        EXPECT_EQ(buffer[0], 9);
    }
}

TEST_F(UsbTransportTest, TheFirstUsbErrorRaisesOneTransportError) {
    auto transport = korrenTransport();
    ErrorCount errors;
    errors.subscribe(transport.get());
    auto four = transport->createOutStream(4); // RESET on 0x02: submission 0
    auto zero = transport->createOutStream(0); // RESET on 0x08: submission 1
    // Submissions are numbered across endpoints. The two RESETs took 0 and 1, so 2 and 3 are the
    // flushes of stream 4 and stream 0.
    adapter.device->failSubmission(2, -31);
    adapter.device->failSubmission(3, -31);
    const std::uint8_t byte = 1;
    four->send(&byte, 1);
    EXPECT_EQ(four->flush(), -31);
    zero->send(&byte, 1);
    // The second endpoint still returns its own error to the caller, but the transport has raised
    // its event already and does not raise another.
    EXPECT_EQ(zero->flush(), -31);
    EXPECT_EQ(errors.count.load(), 1);
    // The handler is declared after the transport and so is destroyed before it; it must be taken
    // off first.
    errors.unsubscribe(transport.get());
}

TEST_F(UsbTransportTest, AKorrenTransportTakesOverWritersAndTheInputStreamsErrors) {
    auto first = defaultTransport();
    auto management = first->createOutStream(4); // RESET on 0x02: submission 0
    adapter.device->failSubmission(1, -31);      // the input stream's first read
    auto replies = first->createInStream(5);

    // Ownership of the first transport passes to the second, and first is empty from here on. The
    // streams management and replies were made by the old transport and must go on working.
    auto second = korrenTransport(std::move(first));
    ErrorCount errors;
    errors.subscribe(second.get());
    auto picture = second->createOutStream(0);
    auto otherPicture = second->createOutStream(1);

    const auto management_types = types(0x02);
    EXPECT_EQ(management_types[0], packet::Reset);
    EXPECT_EQ(std::count(management_types.begin(), management_types.end(), packet::Reset), 1)
        << "the writer of 0x02 was made already: no second RESET";
    EXPECT_EQ(types(0x08), (std::vector<std::uint8_t>{packet::Reset}));
    EXPECT_EQ(types(0x0B), (std::vector<std::uint8_t>{packet::Reset}));

    std::uint8_t buffer[16];
    EXPECT_EQ(readSoon(*replies, buffer, sizeof buffer), -31);
    // No second failure was scripted, so this -31 is the remembered one: the stream does not try
    // to read again.
    EXPECT_EQ(replies->read(buffer, sizeof buffer), -31) << "a read failure is final";
    EXPECT_EQ(errors.count.load(), 1) << "the old stream reports to the new transport";

    const std::uint8_t byte = 1;
    management->send(&byte, 1);
    // A failed input stream does not stop output, since its read failure leaves the shared writer
    // of 0x02 untouched.
    EXPECT_EQ(management->flush(), 0) << "the old stream keeps working";
    errors.unsubscribe(second.get());
}

TEST_F(UsbTransportTest, WriterFactoryMakesOneWriterPerEndpoint) {
    makeWriterFactory(0);
    const auto first = writers->writerFor(0x02);
    const auto again = writers->writerFor(0x02);
    EXPECT_TRUE(first.created);
    // created is true only for the call that made the writer; later calls for the same endpoint
    // get the same writer and false.
    EXPECT_FALSE(again.created);
    EXPECT_EQ(first.writer, again.writer);
}

} // namespace
} // namespace vx::nazo::vx3::transport
