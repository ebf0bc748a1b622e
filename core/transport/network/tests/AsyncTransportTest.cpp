/*
 * Runs a complete AsyncTransport against a UdpTestPeer, from the opening reset through streams in
 * both directions to a failed link and teardown. The tests work both ends: they use the streams as
 * a client would, and have the peer build inbound datagrams, count delivered payload, disturb the
 * traffic or disappear. What happens on the transport's own thread is awaited through flush(),
 * through eventually() or through the flag in ErrorEvents. Streams are let go before their
 * transport, and each handler is removed before it is destroyed.
 */
#include "core/transport/network/AsyncTransport.h"
#include "core/sys/threads/Flag.h"
#include "core/transport/network/UnreliableTransport.h"
#include "core/transport/network/tests/NetworkTestAccess.h"
#include "core/transport/network/tests/UdpTestPeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

namespace vx::nazo::vx3::transport {
namespace {

class ErrorEvents : public sys::EventTemplate<TransportErrorEvent>::Handler {
public:
    void handle(const sys::EventTemplate<TransportErrorEvent>::Source*,
                const TransportErrorEvent&) override {
        // The count goes up before the flag is raised, so a test woken by the flag finds it at 1
        // or more. It is atomic because the event may come from another thread than the one
        // reading it.
        count += 1;
        raised.raise();
    }
    std::atomic<int> count{0};
    sys::Flag raised{false, true};
};

// Waits for a condition with a generous deadline: the tests run under sanitizers and wine.
template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        // The condition is tried before the deadline is looked at. It is therefore tested at least
        // once, and one that already holds returns without sleeping.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class NetworkTransport : public ::testing::Test {
protected:
    explicit NetworkTransport(double loss = 0) : peer(loss) {}
    void SetUp() override {
        transport =
            std::make_unique<AsyncTransport>(createUnreliableTransport(peer.address(), 32101),
                                             std::make_shared<device::NullConnectionController>());
        transport->addHandler(&errors);
    }
    void TearDown() override {
        // TearDown also runs when SetUp threw, for instance because the link did not open. There
        // is no transport to take the handler from in that case.
        if (!transport)
            return;
        transport->removeHandler(&errors);
        // errors is declared after transport and would be destroyed before it, so the transport is
        // ended here while its handler object still exists.
        transport.reset();
    }

    test::UdpTestPeer peer;
    std::unique_ptr<AsyncTransport> transport;
    ErrorEvents errors;
};

TEST_F(NetworkTransport, OutputAndInputStreamsWorkOverTheLink) {
    EXPECT_EQ(transport->kind(), TransportKind::Asynchronous);
    std::unique_ptr<OutStream> out = transport->createOutStream(4);
    std::unique_ptr<InStream> in = transport->createInStream(5);
    ASSERT_TRUE(out && in);
    // A stream number that is in use gives no second stream, in either direction.
    EXPECT_EQ(transport->createOutStream(4), nullptr);
    EXPECT_EQ(transport->createInStream(5), nullptr);

    std::vector<std::uint8_t> piece(1000, 5);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out->send(piece.data(), static_cast<std::uint32_t>(piece.size())), 0);
    EXPECT_EQ(out->flush(), 0);
    // 300 pieces of 1000 bytes make 300000. The count is read without polling, because a flush
    // that returned 0 means that everything sent before it was delivered.
    EXPECT_EQ(peer.payloadDelivered(4), 300000u);

    std::vector<test::Datagram> inbound;
    ASSERT_TRUE(eventually([&] {
        // The peer may have nothing to give at first, so it is asked again until it returns
        // datagrams for stream 5.
        inbound = peer.withPeer([](test::TestPeer& p) { return p.inboundData(5, {1, 2, 3}); });
        return !inbound.empty();
    }));
    // Sent again now and then, as an adapter resends what no MAP confirms: the link takes the
    // block once, whatever copies arrive.
    std::uint8_t received[16] = {};
    std::int32_t length = 0;
    int polls = 0;
    ASSERT_TRUE(eventually([&] {
        // Sends at poll 0, 100, 200 and so on. Polls are at least 2 ms apart, so copies go out no
        // more often than about every 200 ms.
        if (polls++ % 100 == 0)
            peer.sendToHost(inbound);
        // 0 means that nothing has arrived yet. A failure of -1 also ends the wait, and the length
        // check below then catches it.
        return (length = in->read(received, sizeof received)) != 0;
    }));
    EXPECT_EQ(in->read(received, sizeof received), 0);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(received[2], 3);
    EXPECT_EQ(errors.count, 0);
}

// More inbound packets than the reader's queue holds, none of them read: the transport thread
// refuses the rest instead of waiting on the reader, and the stream comes apart.
TEST_F(NetworkTransport, AnInputStreamTornDownWithUndeliveredPacketsComesApart) {
    std::unique_ptr<InStream> in = transport->createInStream(5);
    ASSERT_TRUE(in);
    std::vector<test::Datagram> first;
    ASSERT_TRUE(eventually([&] {
        first = peer.withPeer([](test::TestPeer& p) { return p.inboundData(5, {0}); });
        return !first.empty();
    }));
    peer.sendToHost(first);
    // Together with the first packet this makes CompletionCapacity + 1, one more than the queue
    // can hold. The counter is a single byte, so the loop ends only while CompletionCapacity is at
    // most 254.
    for (std::uint8_t i = 1; i < StreamWorker::CompletionCapacity + 1; ++i)
        peer.sendToHost(peer.withPeer([i](test::TestPeer& p) { return p.inboundData(5, {i}); }));
    // A wait of 0 merely asks whether data is there. Nothing is read, so the queue stays full.
    ASSERT_TRUE(eventually([&] { return in->dataWaitable()->wait(0); }));
    // Gives the remaining packets time to reach the full queue before the stream is torn down.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    in.reset();
    std::unique_ptr<OutStream> out = transport->createOutStream(4);
    ASSERT_TRUE(out);
    const std::uint8_t byte = 1;
    ASSERT_EQ(out->send(&byte, 1), 0);
    EXPECT_EQ(out->flush(), 0) << "the transport thread still serves its streams";
}

TEST_F(NetworkTransport, AMapResetEndsTheLinkAndEveryWaitingCallerReturns) {
    std::unique_ptr<OutStream> out = transport->createOutStream(4);
    std::uint8_t byte = 1;
    // A byte that is sent and flushed first shows that the link works, so the failure below comes
    // from the reset.
    ASSERT_EQ(out->send(&byte, 1), 0);
    ASSERT_EQ(out->flush(), 0);
    // 144 bytes in all: the header is written at the front for a length of 128, and the bytes
    // after it stay 0.
    test::Datagram mapReset(16 + 128, 0);
    packet::writeHeader(mapReset.data(), packet::MapReset, 0, 0, 128);
    peer.sendToHost({mapReset});
    // The wait is in microseconds, so this is 20 seconds, the same limit as in eventually(). Going
    // on earlier could let the next send reach a link that has not ended yet.
    ASSERT_TRUE(errors.raised.wait(20000000));
    // Data sent now is never acknowledged: the flush returns with the abort, not the time-out.
    const auto start = std::chrono::steady_clock::now();
    // The result is left unchecked, since it is the flush that has to report the failure.
    out->send(&byte, 1);
    EXPECT_EQ(out->flush(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_TRUE(AsyncTransportThreadTestAccess::linkFailed(transport->thread()));
    // Streams opened afterwards fail at once, and the transport still comes apart.
    out.reset();
    // Opening a stream on a failed link still returns an object. The failure shows when the stream
    // is used.
    std::unique_ptr<OutStream> late = transport->createOutStream(4);
    ASSERT_TRUE(late);
    late->send(&byte, 1);
    EXPECT_EQ(late->flush(), -1);
}

TEST(NetworkTransportEnding, AFarEndWhosePortClosedEndsTheLinkBeforeAFlushTimesOut) {
    // Held by pointer so that the peer can be destroyed in the middle of the test while the
    // transport lives on.
    auto peer = std::make_unique<test::UdpTestPeer>();
    AsyncTransport transport(createUnreliableTransport(peer->address(), 32101),
                             std::make_shared<device::NullConnectionController>());
    ErrorEvents errors;
    transport.addHandler(&errors);
    std::unique_ptr<OutStream> out = transport.createOutStream(4);
    std::uint8_t byte = 1;
    ASSERT_EQ(out->send(&byte, 1), 0);
    ASSERT_EQ(out->flush(), 0);
    // The adapter goes: its port answers every datagram with a refusal.
    peer.reset();
    const auto start = std::chrono::steady_clock::now();
    out->send(&byte, 1);
    EXPECT_EQ(out->flush(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "the refusal ends the link, not the flush's time-out";
    // Read straight after the failed flush with no wait, so the error event has to be raised
    // before the flush returns.
    EXPECT_GE(errors.count.load(), 1);
    out.reset();
    // errors is declared after transport and is destroyed first, so it must not be registered any
    // longer at that point.
    transport.removeHandler(&errors);
}

class LossyNetworkTransport : public NetworkTransport {
protected:
    LossyNetworkTransport() : NetworkTransport(0.02) {}
};

TEST_F(LossyNetworkTransport, AsynchronousFlushesComeBackInOrderDespiteLoss) {
    std::unique_ptr<OutStream> out = transport->createOutStream(0);
    class Tokens : public sys::EventTemplate<sys::AsyncFlushEvent>::Handler {
    public:
        void handle(const sys::EventTemplate<sys::AsyncFlushEvent>::Source*,
                    const sys::AsyncFlushEvent& event) override {
            // Events may be raised outside the test's thread, so both the handler and the checks
            // take the lock.
            std::lock_guard guard(lock);
            seen.push_back(event.first);
        }
        std::mutex lock;
        std::vector<std::uint32_t> seen;
    } tokens;
    out->addHandler(&tokens);
    std::vector<std::uint8_t> frame(3000, 1);
    for (std::uint32_t i = 1; i <= 100; ++i) {
        ASSERT_EQ(out->send(frame.data(), static_cast<std::uint32_t>(frame.size())), 0);
        // Each frame carries its own number from 1 to 100 as token, which lets the check below
        // find a missing, doubled or misplaced event.
        ASSERT_EQ(out->asyncFlush(sys::FlushToken{{i, 0}}), 0);
    }
    // The last flush returns after all earlier transactions have completed. The tokens are
    // therefore expected to be complete here, without polling.
    EXPECT_EQ(out->flush(), 0);
    {
        std::lock_guard guard(tokens.lock);
        ASSERT_EQ(tokens.seen.size(), 100u);
        for (std::uint32_t i = 0; i < 100; ++i)
            EXPECT_EQ(tokens.seen[i], i + 1);
    }
    EXPECT_EQ(peer.payloadDelivered(0), 300000u);
    // tokens is declared after out and is destroyed before it, so it has to be removed from the
    // stream first.
    out->removeHandler(&tokens);
}

// The network road against a peer that loses, duplicates and reorders datagrams both ways and
// sends garbage: every frame of two streams arrives once and in order, and the link never
// fails. Bounded here; VX_NETWORK_SOAK_SECONDS runs it that long, VX_NETWORK_SOAK_SEED repeats a
// run.
TEST(NetworkSoak, TwoStreamsGoOnThroughLossDuplicationReorderingAndGarbage) {
    const char* seedText = std::getenv("VX_NETWORK_SOAK_SEED");
    const char* secondsText = std::getenv("VX_NETWORK_SOAK_SECONDS");
    const std::uint32_t seed = seedText != nullptr
                                   ? static_cast<std::uint32_t>(std::strtoul(seedText, nullptr, 10))
                                   : std::random_device()();
    // Without the variable, or with text that is no number, this is 0. The end time has then
    // passed when the loop starts, and exactly 100 frames are sent. A longer time adds frames to
    // those 100.
    const long seconds = secondsText != nullptr ? std::strtol(secondsText, nullptr, 10) : 0;
    std::cout << "network soak seed " << seed << "\n";
    test::UdpTestPeer peer;
    test::UdpTestPeer::Faults faults;
    faults.loss = 0.1;
    faults.duplicate = 0.1;
    faults.reorder = 0.1;
    faults.garbage = 0.1;
    // One seed drives both the peer's faults and the piece sizes drawn below.
    faults.seed = seed;
    peer.setFaults(faults);
    AsyncTransport transport(createUnreliableTransport(peer.address(), 32101),
                             std::make_shared<device::NullConnectionController>());
    ErrorEvents errors;
    transport.addHandler(&errors);
    std::unique_ptr<OutStream> streams[] = {transport.createOutStream(0),
                                            transport.createOutStream(1)};
    std::mt19937 random(seed);
    std::uint64_t sent[2] = {0, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (int frame = 0; frame < 100 || std::chrono::steady_clock::now() < end; ++frame) {
        for (int s = 0; s < 2; ++s) {
            // The encoder keeps each piece within one block of the link; now and then a piece
            // is longer than a block.
            const std::uint32_t longest = frame % 10 == 0 ? 12000 : 3940;
            // Frames 0, 10, 20 and so on draw 1 to 12000 bytes, the others 1 to 3940. The added 1
            // keeps a piece from being empty. The fill value is the frame number modulo 256.
            std::vector<std::uint8_t> bytes(1 + random() % longest,
                                            static_cast<std::uint8_t>(frame));
            ASSERT_EQ(streams[s]->send(bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0)
                << "seed " << seed << ", frame " << frame;
            ASSERT_EQ(streams[s]->asyncFlush(sys::FlushToken{
                          {static_cast<std::uint32_t>(frame), static_cast<std::uint32_t>(s)}}),
                      0)
                << "seed " << seed << ", frame " << frame;
            sent[s] += bytes.size();
        }
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(streams[s]->flush(), 0) << "seed " << seed;
        // The comparison is for equality, so a piece counted twice fails as surely as a lost one:
        // the count would pass sent[s] and never come back.
        EXPECT_TRUE(eventually([&] {
            return peer.payloadDelivered(static_cast<std::uint8_t>(s)) == sent[s];
        })) << "seed "
            << seed << ", stream " << s;
    }
    EXPECT_EQ(errors.count.load(), 0) << "seed " << seed;
    EXPECT_FALSE(AsyncTransportThreadTestAccess::linkFailed(transport.thread())) << "seed " << seed;
    // Both streams end while the transport still exists, as it is a local that goes out of scope
    // afterwards.
    for (auto& stream : streams)
        stream.reset();
    transport.removeHandler(&errors);
}

TEST(NetworkTransportOpening, APeerThatNeverAnswersFailsTheReset) {
    // A bound socket that never answers.
    test::UdpTestPeer silent;
    // The peer still has its socket but no longer echoes resets, so opening fails for want of an
    // answer and not because the port refuses.
    silent.withPeer([](test::TestPeer& p) { return p.echoResets = false; });
    try {
        createUnreliableTransport(silent.address(), 32101);
        FAIL() << "the reset succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Failed to reset receiver - no echoed VX3 reset packets received");
    }
}

TEST(NetworkTransportOpening, APortOutsideOneTo65535IsRefusedBeforeAnythingIsSent) {
    // One address for each way to go wrong: above the range, zero, empty, and digits followed by a
    // letter. The last is 2^32 + 1, which would pass for port 1 if it were cut to 32 bits.
    for (const char* address : {"127.0.0.1:70000", "127.0.0.1:0", "127.0.0.1:", "127.0.0.1:12x",
                                "127.0.0.1:4294967297"}) {
        try {
            createUnreliableTransport(address, 32101);
            // Records the failure and carries on, so that the remaining addresses are tried as
            // well.
            ADD_FAILURE() << address << " was opened";
        } catch (const std::runtime_error& error) {
            // Just any exception is not enough. A reset that got no answer also throws a
            // runtime_error, and the text tells the two apart.
            EXPECT_NE(std::string(error.what()).find("Bad port"), std::string::npos)
                << address << ": " << error.what();
        }
    }
}

} // namespace
} // namespace vx::nazo::vx3::transport
