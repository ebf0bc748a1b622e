/*
 * Runs the host side of the link against a simulated peer in one thread, with time that moves only
 * when the loop moves it. Commands come from the pending list or go straight into a worker's
 * queue, the workers turn them into transactions, poll() exchanges datagrams with the peer, and
 * completions are gathered in events. A test first sets how the peer treats the reset, then calls
 * open(), then adds workers, because these need the transport. Outcomes are judged by what the
 * peer delivered or counted, by the events and by the trackers' state.
 */
#include "core/transport/network/StreamWorker.h"
#include "core/transport/network/UnreliableTransport.h"
#include "core/transport/network/tests/FakeLink.h"
#include "core/transport/network/tests/NetworkTestAccess.h"

#include <gtest/gtest.h>

#include <random>

namespace vx::nazo::vx3::transport {
namespace {

// The transport thread's cycle, run by hand under the manual clock: workers step, the link
// polls, and when nobody has work the clock jumps to the next timer or arrival.
class LinkWorld {
public:
    // The configuration is made from the link's clock, so link has to stay declared before
    // configuration: members are initialised in declaration order, not in the order of this list.
    explicit LinkWorld(std::int32_t tuSize = 1472, std::uint8_t extraLength = 0)
        : link(tuSize, extraLength), configuration(LinkConfiguration::forClock(link.clock())) {}

    // Constructing the transport already carries out the reset, which is why this is not done in
    // the constructor: a test can still change the peer or the loss rate first. If the reset
    // fails, the exception passes through here and transport stays null.
    void open() {
        transport = std::make_unique<UnreliableTransport>("peer", link.makeBearer(), configuration,
                                                          link.clock());
    }
    // The reference stays valid when more workers are added, because the vector holds pointers and
    // the workers themselves do not move. The first worker added is the one that post() feeds.
    StreamWorkerImpl& addWorker(std::uint32_t streamId, std::int32_t direction) {
        workers.push_back(std::make_unique<StreamWorkerImpl>(*transport, streamId, direction));
        return *workers.back();
    }
    // Runs until the condition holds; false when the manual clock passed the limit first.
    template <class Condition> bool runUntil(Condition done, std::int64_t limitUs = 120000000) {
        // The limit is in manual microseconds, so the default of 120000000 is two minutes of link
        // time, however quickly the loop gets through them.
        const std::int64_t deadline = link.clock().now() + limitUs;
        while (!done()) {
            if (link.clock().now() > deadline)
                return false;
            bool busy = feed();
            for (auto& worker : workers) {
                // A worker is stepped until it reports no more work, and any work done keeps the
                // clock still for this cycle.
                while (worker->step())
                    busy = true;
            }
            if (draining)
                drainCompletions();
            // poll() stands on the left so that it runs even when busy is already true; the other
            // way round, a busy worker would keep the link from being polled.
            if (transport->poll() || busy)
                continue;
            std::int64_t wait = transport->waitTimeUs();
            const std::int64_t arrival = link.nextArrival();
            // A negative arrival means that no datagram sets a time, and then the timer alone
            // decides how far the clock jumps.
            if (arrival >= 0)
                wait = std::min(wait, arrival);
            // The clock moves by at least one microsecond. With a wait of zero and nobody busy it
            // would otherwise stand still, and the loop would never reach its deadline.
            link.clock().advance(std::max<std::int64_t>(wait, 1));
        }
        return true;
    }
    void post(StreamCommand command) { pending.push_back(std::move(command)); }
    // Posts one transaction as Begin, Data and End. The pieces share one buffer, but each has its
    // own commit and so becomes a segment of its own. Nothing here checks the room: together the
    // pieces must fit the 65536 bytes. The largest set in these tests is 12000 + 5 * 3940 = 31700.
    void sendTransaction(std::int32_t id, const std::vector<std::vector<std::uint8_t>>& pieces) {
        post(StreamCommand{StreamCommand::Begin, id, 0, nullptr});
        auto buffer = std::make_shared<ProtocolBuffer>(65536, 1024);
        for (const auto& piece : pieces) {
            std::copy(piece.begin(), piece.end(), buffer->writePosition());
            buffer->commit(buffer->writePosition() + piece.size());
        }
        post(StreamCommand{StreamCommand::Data, 0, 0, buffer});
        post(StreamCommand{StreamCommand::End, 0, 0x8000, nullptr});
    }

    // The order of these members matters on destruction, which runs backwards: the workers go
    // before the transport they refer to, and the transport before the link whose bearer and clock
    // it uses.
    test::FakeLink link;
    LinkConfiguration configuration;
    std::unique_ptr<UnreliableTransport> transport;
    std::vector<std::unique_ptr<StreamWorkerImpl>> workers;
    std::deque<StreamCommand> pending;
    std::vector<StreamCompleteEvent> events;
    // Off: the workers' completions stay queued, as with a reader that does not read.
    bool draining = true;

private:
    // Moves pending commands to the first worker until its queue is full; the rest wait for a
    // later cycle, in order. The check for an empty worker list comes before workers[0] is
    // touched, so commands may be posted before a worker exists.
    bool feed() {
        bool fed = false;
        while (!pending.empty() && !workers.empty() && !workers[0]->commandWriter().isFull()) {
            workers[0]->commandWriter().Add(pending.front());
            pending.pop_front();
            fed = true;
        }
        return fed;
    }
    // Empties the completion queues worker by worker into one list. An event is copied out before
    // Remove() gives up its place. The list does not say which worker an event came from, so tests
    // with several streams count events and ask the peer for the rest.
    void drainCompletions() {
        for (auto& worker : workers) {
            while (!worker->completions().isEmpty()) {
                events.push_back(worker->completionReader().getFirst());
                worker->completionReader().Remove();
            }
        }
    }
};

TEST(Link, ResetTakesTheExtraHeaderLengthFromTheEcho) {
    LinkWorld world(1472, 4);
    world.open();
    EXPECT_EQ(world.transport->extraHeaderLength(), 4);
    EXPECT_EQ(world.link.peer().resetsSeen, 1u);
    world.addWorker(4, StreamWorkerImpl::Output);
    // 2000 bytes do not fit one transfer unit of 1472, so the payload has to be cut and joined
    // again around the extra header bytes.
    world.sendTransaction(1, {std::vector<std::uint8_t>(2000, 9)});
    ASSERT_TRUE(world.runUntil([&] { return world.events.size() == 1; }));
    EXPECT_EQ(world.link.peer().delivered[4], std::vector<std::uint8_t>(2000, 9));
    EXPECT_EQ(world.link.peer().faults, 0u);
    for (const test::Datagram& sent : world.link.sent) {
        // Byte 4 of a header is the packet type and byte 11 the extra header length. Other packet
        // types are passed over, since the resets went out before the length was known.
        if (sent[4] == packet::Data) {
            EXPECT_EQ(sent[11], 4);
        }
    }
}

TEST(Link, ADataPacketDuringTheResetIsIgnored) {
    LinkWorld world;
    // The peer puts a data packet ahead of its echo. The reset must neither take it for the echo
    // nor start again because of it, so the count stays at one.
    world.link.peer().dataBeforeResetEcho = true;
    world.open();
    EXPECT_EQ(world.link.peer().resetsSeen, 1u);
}

TEST(Link, WithoutAnEchoTheResetGivesUpAfterFiftyTriesOfTenMilliseconds) {
    LinkWorld world;
    world.link.peer().echoResets = false;
    const std::int64_t start = world.link.clock().now();
    try {
        world.open();
        FAIL() << "the reset succeeded";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Failed to reset receiver - no echoed VX3 reset packets received");
    }
    // Fifty tries of 10 ms make 50 * 10000 = 500000 microseconds, which the manual clock shows
    // exactly. The constructor threw, so the bearer must have all its transfer units back without
    // a transport destructor having run.
    EXPECT_EQ(world.link.peer().resetsSeen, 50u);
    EXPECT_EQ(world.link.clock().now() - start, 500000);
    EXPECT_EQ(world.link.bearer().outstandingTus(), 0);
}

TEST(Link, AMapResetFromTheAdapterEndsTheLink) {
    LinkWorld world;
    world.open();
    // A header of 16 bytes and a bitmap of 128, one bit for each of the 1024 block numbers. With
    // the latency at zero the datagram is there for the very next poll(), without moving the
    // clock.
    test::Datagram mapReset(16 + 128, 0);
    packet::writeHeader(mapReset.data(), packet::MapReset, 0, 0, 128);
    world.link.latencyUs = 0;
    world.link.toHost(mapReset);
    try {
        world.transport->poll();
        FAIL() << "the MAPRESET was taken";
    } catch (const LinkFatalError& error) {
        EXPECT_STREQ(error.what(), "MAPRESET not implemented");
    }
}

TEST(Link, DatagramsShorterThanTheirLengthFieldsAreDroppedAndCounted) {
    LinkWorld world;
    world.open();
    world.link.latencyUs = 0;
    test::Datagram data(16 + 100, 0);
    packet::writeHeader(data.data(), packet::Data, 0, 0, 100);
    // The header still announces 100 bytes of payload, but only 60 - 16 = 44 are left. The MAP
    // below fails differently: its length field matches the datagram, but 20 bytes cannot hold the
    // bitmap of 128.
    data.resize(60);
    test::Datagram map(16 + 20, 0);
    packet::writeHeader(map.data(), packet::Map, 0, 0, 20);
    world.link.toHost(data);
    world.link.toHost(map);
    EXPECT_TRUE(world.transport->poll());
    EXPECT_TRUE(world.transport->poll());
    EXPECT_EQ(UnreliableTransportTestAccess::malformedDatagrams(*world.transport), 2u);
    EXPECT_EQ(InBlockTrackerTestAccess::expectedBlock(
                  UnreliableTransportTestAccess::inTracker(*world.transport)),
              0);
}

TEST(Link, InboundDataReachesTheInputStreamsWorker) {
    LinkWorld world;
    world.open();
    StreamWorkerImpl& input = world.addWorker(5, StreamWorkerImpl::Input);
    input.commandWriter().Add(StreamCommand{StreamCommand::Begin, 1, 0, nullptr});
    // The data waits until the peer has seen the transaction announced, because inbound data is
    // accepted on a session that an input transaction holds.
    ASSERT_TRUE(world.runUntil([&] { return world.link.peer().transSeen > 0; }));
    for (test::Datagram& datagram : world.link.peer().inboundData(5, {1, 2, 3, 4}))
        world.link.toHost(std::move(datagram));
    ASSERT_TRUE(world.runUntil([&] { return !world.events.empty(); }));
    ASSERT_EQ(world.events[0].kind, StreamCompleteEvent::InboundData);
    const ProtocolBufferPtr& buffer = world.events[0].buffer;
    ASSERT_EQ(buffer->segments().size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(buffer->start(), buffer->start() + 4),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(Link, ATransferUnitTooSmallForAMapIsRefusedBeforeAnythingIsWritten) {
    // A MAP takes 16 bytes of header and 128 of bitmap, 144 together. So 143 is the largest size
    // refused and 144, tried below, the smallest accepted. The refusal comes before the reset,
    // hence no reset seen and no transfer unit outstanding.
    for (const std::int32_t tuSize : {72, 143}) {
        LinkWorld world(tuSize);
        try {
            world.open();
            FAIL() << "a link over " << tuSize << "-byte transfer units was made";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("144"), std::string::npos) << error.what();
        }
        EXPECT_EQ(world.link.peer().resetsSeen, 0u);
        EXPECT_EQ(world.link.bearer().outstandingTus(), 0);
    }
    LinkWorld smallest(144);
    smallest.open();
    EXPECT_EQ(smallest.link.peer().resetsSeen, 1u);
}

// Inbound data that finds the reader's queue full is refused, so that the transport thread
// goes on and the adapter sends the block again once the reader has made room.
TEST(Link, InboundDataForAFullQueueIsRefusedAndSentAgainLater) {
    LinkWorld world;
    world.open();
    StreamWorkerImpl& input = world.addWorker(5, StreamWorkerImpl::Input);
    input.commandWriter().Add(StreamCommand{StreamCommand::Begin, 1, 0, nullptr});
    ASSERT_TRUE(world.runUntil([&] { return world.link.peer().transSeen > 0; }));
    world.draining = false;
    // One packet more than the queue holds, each with a one-byte payload, so that exactly the last
    // finds no room.
    const std::size_t packets = StreamWorker::CompletionCapacity + 1;
    for (std::size_t i = 0; i < packets; ++i) {
        for (test::Datagram& datagram :
             world.link.peer().inboundData(5, {static_cast<std::uint8_t>(i)}))
            world.link.toHost(std::move(datagram));
    }
    ASSERT_TRUE(world.runUntil([&] { return input.completions().isFull(); }));
    // Another 100 ms pass with the reader still idle. That the clock gets there shows that the
    // refused block does not stall the loop. The blocks from 0 to CompletionCapacity - 1 were
    // taken, so the expected block stays at CompletionCapacity.
    const std::int64_t later = world.link.clock().now() + 100000;
    ASSERT_TRUE(world.runUntil([&] { return world.link.clock().now() > later; }));
    EXPECT_EQ(InBlockTrackerTestAccess::expectedBlock(
                  UnreliableTransportTestAccess::inTracker(*world.transport)),
              static_cast<std::int32_t>(StreamWorker::CompletionCapacity));
}

TEST(Link, DataForAnOutputSessionIsRefused) {
    LinkWorld world;
    world.open();
    world.addWorker(4, StreamWorkerImpl::Output);
    world.post(StreamCommand{StreamCommand::Begin, 1, 0, nullptr});
    ASSERT_TRUE(world.runUntil([&] { return world.link.peer().transSeen > 0; }));
    // The first session's first sequence, which the output transaction took.
    test::Datagram data(packet::HeaderSize + 3, 7);
    packet::writeHeader(data.data(), packet::Data, packet::FlagBlockValid, 0, 3);
    // The upper three bits hold the sequence and the lower five the session, so 0x20 is session 0
    // with sequence 1. The block field 0x8000 is block 0, fragment 0, marked as last. The packet
    // is well formed and next in order, so the refusal must come from the session's direction.
    data[8] = 0x20;
    packet::writeU16(data.data() + 6, 0x8000);
    world.link.toHost(std::move(data));
    const std::int64_t later = world.link.clock().now() + 100000;
    ASSERT_TRUE(world.runUntil([&] { return world.link.clock().now() > later; }));
    EXPECT_TRUE(world.events.empty());
    EXPECT_EQ(InBlockTrackerTestAccess::expectedBlock(
                  UnreliableTransportTestAccess::inTracker(*world.transport)),
              0);
}

// Each stream keeps up to three transactions under way and the link has eight sessions: a
// transaction that finds none free waits for one.
TEST(Link, FiveStreamsShareTheEightSessions) {
    LinkWorld world;
    world.open();
    const int streams = 5;
    for (int s = 0; s < streams; ++s)
        world.addWorker(static_cast<std::uint32_t>(10 + s), StreamWorkerImpl::Output);
    const int transactions = 6;
    for (int t = 1; t <= transactions; ++t) {
        for (int s = 0; s < streams; ++s) {
            // The commands go straight into each worker's queue, as post() serves the first worker
            // alone. Nothing checks for a full queue here: the 6 * 3 = 18 commands per stream have
            // to fit.
            auto& commands = world.workers[static_cast<std::size_t>(s)]->commandWriter();
            commands.Add(StreamCommand{StreamCommand::Begin, t, 0, nullptr});
            auto buffer = std::make_shared<ProtocolBuffer>(65536, 1024);
            std::fill_n(buffer->writePosition(), 3000, static_cast<std::uint8_t>(t));
            buffer->commit(buffer->writePosition() + 3000);
            commands.Add(StreamCommand{StreamCommand::Data, 0, 0, buffer});
            commands.Add(StreamCommand{StreamCommand::End, 0, 0, nullptr});
        }
    }
    // Five streams with three transactions each would want 15 sessions at once, so some must wait
    // for one of the eight. All 30 completions have to arrive, which fails if a waiting
    // transaction is forgotten when a session comes free.
    ASSERT_TRUE(world.runUntil(
        [&] { return world.events.size() == static_cast<std::size_t>(streams * transactions); }));
    for (int s = 0; s < streams; ++s)
        EXPECT_EQ(world.link.peer().deliveredBytes[static_cast<std::uint8_t>(10 + s)],
                  3000u * transactions)
            << "stream " << 10 + s;
}

// Transactions of random pieces, every one sealed with the hold mark, as the output stream
// sends them, some pieces longer than a block: what the peer delivers must be exactly what was
// sent, once and in order.
TEST(Link, LostDatagramsAreMadeGoodByResendsWithNothingLostOrDoubled) {
    for (const double loss : {0.0, 0.01, 0.10}) {
        LinkWorld world;
        // The loss is set before open(), so the reset runs under it too. Both random sources have
        // fixed seeds, so a failing run can be repeated exactly.
        world.link.setLoss(loss, 12345);
        world.open();
        world.addWorker(4, StreamWorkerImpl::Output);
        std::mt19937 random(99);
        std::vector<std::uint8_t> expected;
        const int transactions = 300;
        for (int t = 1; t <= transactions; ++t) {
            std::vector<std::vector<std::uint8_t>> pieces;
            const int count = 1 + static_cast<int>(random() % 6);
            for (int p = 0; p < count; ++p) {
                const std::uint32_t longest = p == 0 && t % 5 == 0 ? 12000 : 3940;
                std::vector<std::uint8_t> piece(1 + random() % longest);
                for (auto& byte : piece)
                    byte = static_cast<std::uint8_t>(random());
                expected.insert(expected.end(), piece.begin(), piece.end());
                pieces.push_back(std::move(piece));
            }
            // The identifiers run from 1 to 255, then 0, then 1 to 44, so some are used twice. The
            // check below therefore goes by position: event 255 must carry (255 + 1) % 256 = 0.
            world.sendTransaction(t % 256, pieces);
        }
        ASSERT_TRUE(world.runUntil([&] {
            return world.events.size() == static_cast<std::size_t>(transactions);
        })) << "loss "
            << loss;
        for (int t = 0; t < transactions; ++t) {
            EXPECT_EQ(world.events[t].kind, StreamCompleteEvent::Completed);
            EXPECT_EQ(world.events[t].id, (t + 1) % 256);
        }
        EXPECT_TRUE(world.link.peer().delivered[4] == expected) << "loss " << loss;
        // Without these checks a run in which nothing happened to be lost would pass and prove
        // nothing about resending.
        if (loss > 0) {
            EXPECT_GT(world.link.lost, 0u);
            EXPECT_GT(OutBlockTrackerTestAccess::resendCount(
                          UnreliableTransportTestAccess::outTracker(*world.transport)),
                      0u);
        }
        // The workers refer to the transport and have to go first. The link outlives both, so its
        // bearer can still be asked whether every transfer unit came back.
        world.workers.clear();
        world.transport.reset();
        EXPECT_EQ(world.link.bearer().outstandingTus(), 0) << "loss " << loss;
    }
}

} // namespace
} // namespace vx::nazo::vx3::transport
