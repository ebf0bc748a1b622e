// The core's network transport (the unreliable link over UDP, run as an asynchronous transport)
// against a simulated adapter's network receiver on 127.0.0.1: management requests answered
// over it, and a head's stream decoded into the picture it was coded from.
#include "core/device/protocol/ManagementMessage.h"
#include "core/sys/assert/AssertRecorder.h"
#include "core/transport/WriterReader.h"
#include "core/transport/network/AsyncTransport.h"
#include "core/transport/network/UnreliableTransport.h"
#include "tools/nazosim/Adapter.h"
#include "tools/nazosim/AdapterDescription.h"
#include "tools/nazosim/PacketLink.h"
#include "tools/nazosim/network/NetworkAddressReply.h"
#include "tools/nazosim/network/NetworkReceiver.h"
#include "tools/nazosim/tests/EncodedFrame.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace vx::nazosim {

namespace {

using namespace nazo::vx3;
constexpr std::uint32_t Loopback = 0x7F000001;
// The stream the test opens on the host's link, and also the key under which the adapter's side
// files the decoded head.
constexpr std::uint8_t HeadStreamId = 8;

// A simulated adapter whose streams come over its network path only: its bulk IN must stay
// unused.
struct NetworkAdapter {
    // Members are built in the order they are declared, not the order of this list, so adapter,
    // lock and link exist before the receiver gets callbacks that use them. The receiver is also
    // destroyed first, while everything its callbacks touch is still there.
    NetworkAdapter()
        : adapter(defaultAdapterDescription()),
          link(adapter, [this](std::vector<std::uint8_t>) { bulkInPackets += 1; }),
          receiver(Loopback, 0, streams()) {
        // Set in the body, because the callback uses the receiver, which is the last member to be
        // built.
        link.sendOverNetwork([this](Message message) { receiver.toHost(std::move(message)); });
    }
    // The three callbacks take the same lock, so the link handles one event at a time. This runs
    // while the receiver is still being constructed, and therefore captures just the object's
    // address.
    NetworkReceiver::Streams streams() {
        NetworkReceiver::Streams s;
        s.management = [this](const std::uint8_t* bytes, std::size_t size) {
            std::lock_guard guard(lock);
            // This callback is given no stream number, so the management stream's own is filled in
            // here.
            link.receiveStream(NetworkReceiver::ManagementOut, bytes, size);
        };
        s.picture = [this](std::uint8_t stream, const std::uint8_t* bytes, std::size_t size) {
            std::lock_guard guard(lock);
            link.receiveStream(stream, bytes, size);
        };
        s.reset = [this] {
            std::lock_guard guard(lock);
            link.restartNetwork();
        };
        return s;
    }

    Adapter adapter;
    // Guards the link between the receiver's callbacks and a test that looks at its decoded heads.
    std::mutex lock;
    PacketLink link;
    int bulkInPackets = 0;
    NetworkReceiver receiver;
};

// The host's end, as the transport factory's network road makes it.
std::unique_ptr<transport::AsyncTransport> openLink(const std::string& address) {
    return std::make_unique<transport::AsyncTransport>(
        transport::createUnreliableTransport(address, 32101),
        std::make_shared<device::NullConnectionController>());
}

// A whole message from the reader, waiting up to 20 s.
Message readMessage(transport::WriterReader& reader) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::uint8_t> buffer(1024);
    while (std::chrono::steady_clock::now() < deadline) {
        // Zero and negative counts are treated alike, as nothing to read yet, so a failing read
        // shows up as an empty message once the time is over.
        const std::int32_t count = reader.read(buffer);
        if (count > 0)
            return Message(buffer.begin(), buffer.begin() + count);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Empty on timeout: a caller has to check the size before it reads header fields.
    return {};
}

} // namespace

TEST(NetworkPath, TheCoresLinkGetsTheAdaptersAnswersOverTheNetwork) {
    NetworkAdapter adapter;
    ASSERT_TRUE(adapter.receiver.listening()) << adapter.receiver.failure();
    // Declared after the adapter, so the host's end closes while the receiver still exists.
    const std::unique_ptr<transport::AsyncTransport> link = openLink(adapter.receiver.text());
    const std::unique_ptr<transport::WriterReader> management =
        transport::makeWriterReader(link->createOutStream(4), link->createInStream(5));
    ASSERT_TRUE(management);
    // One request is outstanding at a time, and the adapter repeats its counter at byte 4 of the
    // reply. A late answer to request 1 therefore cannot pass for the answer to request 2.
    for (std::uint16_t counter = 1; counter <= 3; ++counter) {
        ASSERT_EQ(management->write(
                      device::frameMessage(device::MessageId::DeviceConfig, counter, 0, {})),
                  0);
        const Message reply = readMessage(*management);
        // Stops here on a timeout, since the checks below read into the header.
        ASSERT_GE(reply.size(), device::HeaderSize) << "reply " << counter;
        EXPECT_EQ(device::messageIdOf(reply), device::MessageId::DeviceConfig);
        EXPECT_EQ(device::readU16(reply.data() + 4), counter);
    }
    // A longer answer: the monitor description.
    std::vector<std::uint8_t> output{0};
    // The request's one payload byte, 0, picks the output whose description the reply's length is
    // compared with.
    ASSERT_EQ(management->write(device::frameMessage(device::MessageId::Edid, 9, 0, output)), 0);
    const Message edid = readMessage(*management);
    EXPECT_EQ(device::messageIdOf(edid), device::MessageId::Edid);
    EXPECT_EQ(edid.size(), device::HeaderSize + adapter.adapter.output(0).description.edid.size());
    // Three configuration requests and one for the monitor description. A datagram sent twice on
    // the link must not reach the adapter as a fifth request.
    EXPECT_EQ(adapter.adapter.requests().size(), 4u);
    EXPECT_EQ(adapter.bulkInPackets, 0);
    // One reset, or a few where the echo took longer than the host waits (under wine).
    EXPECT_GE(adapter.receiver.counters().resets, 1u);
}

TEST(NetworkPath, AHeadsStreamOverTheCoresLinkDecodesToTheSource) {
    sys::assertion::AssertRecorder asserts;
    NetworkAdapter adapter;
    ASSERT_TRUE(adapter.receiver.listening()) << adapter.receiver.failure();
    const std::unique_ptr<transport::AsyncTransport> link = openLink(adapter.receiver.text());
    const std::unique_ptr<transport::OutStream> head = link->createOutStream(HeadStreamId);
    ASSERT_TRUE(head);
    // The three components vary with x, with y and with both, so swapped axes or misplaced blocks
    // change the picture. They wrap at 256: x = 60 gives 300 % 256 = 44.
    const test::Source source([](int x, int y) {
        return std::array<int, 3>{(x * 5) % 256, (y * 7) % 256, ((x + y) * 3) % 256};
    });
    const std::vector<std::uint8_t> frame = test::encodedFrame(source, 255);
    // Several frames, the way the encoder writes them: one piece per block.
    for (int copy = 0; copy < 5; ++copy) {
        std::size_t at = 0;
        while (at + 2 <= frame.size()) {
            // A piece starts with its length, low byte first, not counting those two bytes: 0x10
            // 0x01 means 272, so 274 bytes are sent.
            const std::size_t atom = 2 + (frame[at] | (frame[at + 1] << 8));
            ASSERT_EQ(head->send(frame.data() + at, static_cast<std::uint32_t>(atom)), 0);
            at += atom;
        }
    }
    ASSERT_EQ(head->flush(), 0);
    // Sending is asynchronous, so the picture may be looked at only after the receiver has passed
    // on what arrived.
    ASSERT_TRUE(adapter.receiver.waitHandedOver(std::chrono::seconds(20)));
    // Taken after the wait, not before: the picture callback needs this lock, and holding it
    // during the wait would keep the blocks from being handed over.
    std::lock_guard guard(adapter.lock);
    const auto shown = adapter.link.heads().find(HeadStreamId);
    ASSERT_NE(shown, adapter.link.heads().end());
    EXPECT_EQ(shown->second.badBlocks(), 0u) << shown->second.lastError();
    ASSERT_EQ(shown->second.picture().width, test::Width);
    // The coding need not be exact; a component may be off by up to 6.
    EXPECT_LE(test::largestDifference(shown->second.picture(), source), 6);
    // The total matches to the byte, so nothing is lost and a resent block is not counted twice.
    EXPECT_EQ(adapter.receiver.counters().payloadBytes, 5 * frame.size());
    EXPECT_EQ(asserts.count(), 0u);
}

TEST(NetworkPath, TheAddressReplyReadsAsTheHostReadsIt) {
    EXPECT_TRUE(isNetworkAddressRequest(0xC1, 0x22, 1, 0));
    // This request and the next differ from the accepted one in a single argument each.
    EXPECT_FALSE(isNetworkAddressRequest(0xC0, 0x22, 1, 0));
    EXPECT_FALSE(isNetworkAddressRequest(0xC1, 0x22, 0, 0));
    // 0xC0A84D02 has 0xC0 = 192 on top and 0x02 = 2 at the bottom, the two bytes checked below.
    const std::vector<std::uint8_t> reply = networkAddressReply(0xC0A84D02, 5000);
    ASSERT_EQ(reply.size(), NetworkAddressReplySize);
    EXPECT_EQ(device::readU32(reply.data()), 0x6u) << "enabled and connected";
    const std::uint32_t address = device::readU32(reply.data() + 4);
    EXPECT_EQ(address >> 24, 192u) << "the first byte of the dotted text is the top one";
    EXPECT_EQ(address & 0xFF, 2u);
    EXPECT_EQ(device::readU16(reply.data() + 24), 5000);
    // With 0 as the second argument the address is left out too and the flags are zero, so the
    // reply reads as neither enabled nor connected.
    EXPECT_EQ(networkAddressReply(0xC0A84D02, 0), std::vector<std::uint8_t>(28, 0));
}

} // namespace vx::nazosim
