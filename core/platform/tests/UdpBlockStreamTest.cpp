/*
 * Runs UDP block streams against each other on the loopback interface, and checks the settings
 * that size their datagrams and the list of network interfaces. A server is bound to a port
 * without a host and answers the address that receiveFrom() hands out, while a client is made for
 * one host and port. Blocks come from a stream and go back to it through BlockDeleter. A receive
 * returns a byte count or a Windows socket error in the same int, so the tests also look at the
 * separate length.
 */
#include "core/platform/net/UDPBlockStream.h"
#include "core/platform/net/NetworkSettings.h"
#include "core/platform/net/Networking.h"
#include "core/platform/tests/LoopbackFixtures.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace vx::sys {

// Stands outside the unnamed namespace, because a struct in there would be a different type from
// any that UDPBlockStream can name as a friend.
struct UDPBlockStreamTestAccess {
    static bool isBroadcast(const UDPBlockStream& object) { return object.broadcast_; }
    // Datagrams dropped because they did not come from the stream's host.
    static std::uint64_t getForeignDatagramCount(const UDPBlockStream& object) {
        return object.foreignDatagrams_.load();
    }
};
namespace {

using Clock = std::chrono::steady_clock;

// Returns a block to the stream that allocated it. It keeps a plain pointer, so the stream must
// outlive the block; the tests declare blocks after their stream, which destroys them first.
struct BlockDeleter {
    BlockStream* stream;
    void operator()(Block* block) const { stream->freeBlock(block); }
};
using OwnedBlock = std::unique_ptr<Block, BlockDeleter>;

OwnedBlock blockOf(BlockStream& stream) {
    return OwnedBlock(stream.allocateBlock(), BlockDeleter{&stream});
}

// A stream without host, bound to a free port of its own.
struct BoundStream {
    std::unique_ptr<UDPBlockStream> stream;
    std::uint16_t port = 0;
};

BoundStream boundStream(int receiveBufferSize = 65536) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Gives a port from 20000 to 59999. The clock varies the start, and each attempt moves on
        // by 7919: a clock part of 39000 at attempt 1 makes 46919 % 40000 = 6919, hence port
        // 26919.
        const auto port = static_cast<std::uint16_t>(
            20000 + (Clock::now().time_since_epoch().count() / 1000 + attempt * 7919) % 40000);
        try {
            return {UDPBlockStream::create(nullptr, port, false, 65536, receiveBufferSize), port};
        } catch (const SystemError&) {
            // taken: try another
        }
    }
    ADD_FAILURE() << "no free port";
    // ADD_FAILURE records the failure but does not leave the function, so the caller gets a null
    // stream and port 0.
    return {};
}

std::unique_ptr<UDPBlockStream> streamTo(std::uint16_t port) {
    return UDPBlockStream::create("127.0.0.1", port, false, 65536, 65536);
}

// The text must fit in one block of the stream. An empty text is allowed and sends a datagram
// without payload.
int sendText(UDPBlockStream& stream, const std::string& text) {
    OwnedBlock block = blockOf(stream);
    std::memcpy(block->bytes.data(), text.data(), text.size());
    return stream.send(*block, static_cast<std::uint32_t>(text.size()));
}

TEST(DatagramSize, ComesFromASettingInRangeOnly) {
    // A setting out of range yields the first argument, 1400. The cases pin the upper limit at
    // exactly 9000, but the lower one only to somewhere from 51 to 100.
    const struct {
        std::int64_t setting;
        std::uint32_t size;
    } cases[] = {{1500, 1500}, {9000, 9000}, {100, 100}, {50, 1400}, {9001, 1400}, {-1, 1400}};
    for (const auto& c : cases)
        EXPECT_EQ(networking::datagramSizeFor(1400, c.setting), c.size) << c.setting;
}

TEST(DatagramSize, ABlockHoldsTheMachineMtuLessTheHeaders) {
    os::testing::ScopedSystemRoot root;
    test::MachineSettings settings;
    // The capacity is the MTU less 20 bytes of IPv4 header and 8 of UDP header: 1500 - 28 = 1472
    // and 9000 - 28 = 8972. The values 50 and 9001 are refused and end at 1472.
    const struct {
        const char* mtu;
        std::size_t capacity;
    } cases[] = {{"1500", 1472}, {"9000", 8972}, {"50", 1472}, {"9001", 1472}};
    const BoundStream receiver = boundStream();
    for (const auto& c : cases) {
        // Loads 1500 before each case, so that the 9000 of one case cannot linger and decide the
        // result of the next, refused one.
        settings.set("Nazolib\\Network", "MTU", "1500");
        loadNetworkSettings();
        settings.set("Nazolib\\Network", "MTU", c.mtu);
        loadNetworkSettings();
        // The stream is made after the load, so that its blocks are sized by the settings under
        // test.
        const auto stream = streamTo(receiver.port);
        EXPECT_EQ(blockOf(*stream)->bytes.size(), c.capacity) << c.mtu;
    }
    // A user's value cannot change where and how the core sends.
    settings.removeGroup("Nazolib");
    settings.set("Nazolib\\Network", "MTU", "1500");
    settings.setForUser("Nazolib\\Network", "MTU", "9000");
    loadNetworkSettings();
    EXPECT_EQ(blockOf(*streamTo(receiver.port))->bytes.size(), 1472u);
}

TEST(UDPBlockStream, AStreamWithoutHostAnswersItsSendersWithSendTo) {
    const BoundStream server = boundStream();
    const auto client = streamTo(server.port);
    EXPECT_TRUE(client->isConnected());
    ASSERT_EQ(sendText(*client, "ping"), 4);

    server.stream->setTimeout(2000);
    EXPECT_TRUE(server.stream->getWaitable().wait(2000000));
    OwnedBlock block = blockOf(*server.stream);
    int length = 0;
    NetAddress* sender = nullptr;
    ASSERT_EQ(server.stream->receiveFrom(*block, length, sender), 4);
    // The caller owns the address that receiveFrom() hands out; sender stays usable as a plain
    // pointer for as long as owned lives.
    const std::unique_ptr<NetAddress> owned(sender);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->bytes.data()), 4), "ping");
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->getAddressText(), "127.0.0.1");

    // The sender is not adopted as the peer of the stream.
    EXPECT_THROW(server.stream->send(*block, 4), InternalError);
    std::memcpy(block->bytes.data(), "pong", 4);
    EXPECT_EQ(server.stream->sendTo(*block, 4, *sender), 4);

    client->setTimeout(2000);
    OwnedBlock answer = blockOf(*client);
    EXPECT_EQ(client->receive(*answer, length), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->bytes.data()), 4), "pong");
}

TEST(UDPBlockStream, ManyDatagramsSentAtOnceArriveWholeAndInOrder) {
    // The payloads add up to 150 + 7 * 11175 = 78375 bytes and are all sent before the first
    // receive call. That exceeds the usual buffer of 65536, and UDP drops what finds no room.
    const BoundStream server = boundStream(1 << 20);
    const auto client = streamTo(server.port);
    // More than one call of the system takes, each datagram of its own length.
    constexpr std::size_t Count = 150;
    std::vector<OwnedBlock> owned;
    std::vector<Block*> blocks;
    std::vector<std::uint32_t> lengths;
    for (std::size_t i = 0; i < Count; ++i) {
        owned.push_back(blockOf(*client));
        owned.back()->bytes[0] = static_cast<std::uint8_t>(i);
        blocks.push_back(owned.back().get());
        // Lengths run from 1 to 1 + 149 * 7 = 1044, so a merged, cut or swapped datagram shows by
        // its length, and the first byte marks its place.
        lengths.push_back(static_cast<std::uint32_t>(1 + i * 7));
    }
    client->sendMany(blocks.data(), lengths.data(), Count);

    server.stream->setTimeout(2000);
    OwnedBlock block = blockOf(*server.stream);
    for (std::size_t i = 0; i < Count; ++i) {
        int length = 0;
        NetAddress* sender = nullptr;
        ASSERT_EQ(server.stream->receiveFrom(*block, length, sender), int(lengths[i])) << i;
        delete sender;
        EXPECT_EQ(block->bytes[0], static_cast<std::uint8_t>(i));
    }
}

TEST(UDPBlockStream, AnEmptyDatagramArrivesAsZeroBytes) {
    const BoundStream server = boundStream();
    const auto client = streamTo(server.port);
    ASSERT_EQ(sendText(*client, ""), 0);
    server.stream->setTimeout(2000);
    OwnedBlock block = blockOf(*server.stream);
    // A start value that no receive gives, so the check below proves that length was written.
    int length = -5;
    EXPECT_EQ(server.stream->receive(*block, length), 0);
    EXPECT_EQ(length, 0);
}

TEST(UDPBlockStream, ReceiveWaitsNoLongerThanItsTimeOut) {
    const BoundStream server = boundStream();
    OwnedBlock block = blockOf(*server.stream);
    int length = -5;

    server.stream->setTimeout(0);
    auto start = Clock::now();
    // 10035 is WSAEWOULDBLOCK: with a timeout of 0, having no data is reported as an error.
    // receive() then sets the length to 0, but receiveFrom() sets it to -1.
    EXPECT_EQ(server.stream->receive(*block, length), 10035);
    EXPECT_EQ(length, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(100));

    NetAddress* sender = nullptr;
    EXPECT_EQ(server.stream->receiveFrom(*block, length, sender), 10035);
    EXPECT_EQ(length, -1);
    EXPECT_EQ(sender, nullptr);

    server.stream->setTimeout(200);
    start = Clock::now();
    // A timeout that runs out is no error: the result is 0 with length 0, the same pair as for an
    // empty datagram.
    EXPECT_EQ(server.stream->receive(*block, length), 0);
    EXPECT_EQ(length, 0);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(180));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

TEST(UDPBlockStream, ARefusedDatagramEndsTheNextReceiveAtOnce) {
    if (const std::string reason = os::testing::datagramRefusalUnreportedReason(); !reason.empty())
        GTEST_SKIP() << reason;
    BoundStream vacated = boundStream();
    const std::uint16_t port = vacated.port;
    // Frees a port that was just in use by this test, so the datagram below finds no receiver and
    // the system reports the refusal to the client's socket.
    vacated.stream.reset();
    const auto client = streamTo(port);
    ASSERT_EQ(sendText(*client, "anyone?"), 7);
    client->setTimeout(1000);
    OwnedBlock block = blockOf(*client);
    int length = -5;
    const auto start = Clock::now();
    const int result = client->receive(*block, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(result, 10054);
    // Staying under the timeout of 1000 shows that the refusal, 10054 or WSAECONNRESET, ended the
    // wait, not the clock.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
}

TEST(UDPBlockStream, ABroadcastStreamTakesDatagramsFromItsHostOnly) {
    const BoundStream host = boundStream();
    // A broadcast stream is not connected to its host, so the system does not filter senders for
    // it and the stream must do so itself.
    const auto stream = UDPBlockStream::create("127.0.0.1", host.port, true, 65536, 65536);
    EXPECT_FALSE(stream->isConnected());
    ASSERT_EQ(sendText(*stream, "who"), 3);

    host.stream->setTimeout(2000);
    OwnedBlock block = blockOf(*host.stream);
    int length = 0;
    NetAddress* sender = nullptr;
    ASSERT_EQ(host.stream->receiveFrom(*block, length, sender), 3);
    // The stream's own address is learned from the datagram it sent, which is why it has to send
    // first.
    const std::unique_ptr<NetAddress> streamAddress(sender);

    // Another sender reaches the stream's port: dropped and counted.
    const BoundStream stranger = boundStream();
    std::memcpy(block->bytes.data(), "evil", 4);
    ASSERT_EQ(stranger.stream->sendTo(*block, 4, *streamAddress), 4);
    std::memcpy(block->bytes.data(), "me", 2);
    ASSERT_EQ(host.stream->sendTo(*block, 2, *streamAddress), 2);

    stream->setTimeout(2000);
    OwnedBlock answer = blockOf(*stream);
    // A single call has to pass over the four foreign bytes and go on to the host's two.
    EXPECT_EQ(stream->receive(*answer, length), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer->bytes.data()), 2), "me");
    EXPECT_EQ(UDPBlockStreamTestAccess::getForeignDatagramCount(*stream), 1u);
}

TEST(UDPBlockStream, TheLimitedBroadcastAddressIsNotLookedUp) {
    // Nothing is sent: the datagram would leave the loopback network.
    const auto stream = UDPBlockStream::create("255.255.255.255", 9, true, 16384, 16384);
    EXPECT_TRUE(UDPBlockStreamTestAccess::isBroadcast(*stream));
    EXPECT_FALSE(stream->isConnected());
}

TEST(NetworkInterfaces, ListTheLoopbackInterfaceWithItsBroadcastAddress) {
    const std::vector<NetworkInterface> list = enumerateNetworkInterfaces();
    // Without this flag a list that lacks the loopback interface would pass, since the loop would
    // check nothing.
    bool found = false;
    for (const NetworkInterface& entry : list) {
        if (entry.address != test::Loopback)
            continue;
        found = true;
        EXPECT_TRUE(entry.loopback);
        EXPECT_EQ(entry.addressText, "127.0.0.1");
        EXPECT_EQ(entry.broadcastAddress, entry.address | ~entry.netmask);
        EXPECT_EQ(entry.broadcastText, addressToText(entry.broadcastAddress));
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace vx::sys
