/*
 * Tests the bookkeeping behind the network link without sockets or waiting: handing out session
 * numbers, timing and resending TRANS packets, and accepting numbered DATA blocks. The trackers
 * get the clock and bearer of a FakeLink, so time moves when a test advances it, and they find a
 * transaction through the session registry. A transaction therefore has to hold an allocated
 * session before its echo or data arrives. Packets are built as raw bytes and parsed into views
 * before they are handed to onTrans or onData, while packets going out are pulled with takeTrans
 * and takeMap.
 */
#include "core/sys/assert/AssertRecorder.h"
#include "core/transport/network/AsyncTransportCommon.h"
#include "core/transport/network/InBlockTracker.h"
#include "core/transport/network/TransactionTracker.h"
#include "core/transport/network/tests/FakeLink.h"
#include "core/transport/network/tests/NetworkTestAccess.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::transport {
namespace {

// Stands in for a transaction: it counts the calls made on it and keeps the times the tracker
// sets, so a test can read a time out as deadline minus sent time.
class RecordingFacilitator : public TransactionFacilitator {
public:
    void fillTransPacket(std::uint8_t* packet) override {
        packet::writeTrans(packet, session.value(), 4, 0);
        fills += 1;
    }
    void acknowledge() override { acknowledgements += 1; }
    void setTimes(std::int64_t sent, std::int64_t due) override {
        sentAt_ = sent;
        deadline_ = due;
    }
    std::int64_t sentAt() const override { return sentAt_; }
    std::int64_t deadline() const override { return deadline_; }
    void sessionGranted(SessionSeq) override {}
    void blockDone() override {}
    // The bytes are recorded before the answer is given, so received also holds data that was
    // refused with accepts set to false.
    bool dataReceived(const std::uint8_t*, const std::uint8_t* data, std::size_t length) override {
        received.insert(received.end(), data, data + length);
        return accepts;
    }

    SessionSeq session;
    int fills = 0;
    int acknowledgements = 0;
    bool accepts = true;
    std::vector<std::uint8_t> received;

private:
    std::int64_t sentAt_ = 0;
    std::int64_t deadline_ = 0;
};

// The registry alone; the link operations are not used here.
class Registry : public AsyncTransportCommon {
public:
    PacketBearer& bearer() override { return link.bearer(); }
    void sendBlock(std::unique_ptr<PacketBlock>) override {}
    void registerTransaction(TransactionFacilitator&) override {}
    void cancelTransaction(TransactionFacilitator&) override {}
    sys::IWaitable& receiveWaitable() override { return link.bearer().receiveWaitable(); }
    std::uint32_t waitTimeUs() override { return 0; }
    bool poll() override { return false; }
    void shutdown() override {}
    test::FakeLink link;
};

// Eight sessions exist, 0 to 7, and a first allocation carries sequence 1. The ninth request
// yields an invalid session and one assertion.
TEST(SessionRegistry, SessionsAreTheLowestFreeWithTheirSequenceAdvanced) {
    sys::assertion::AssertRecorder asserts;
    Registry registry;
    RecordingFacilitator handlers[9];
    for (std::uint8_t i = 0; i < 8; ++i)
        EXPECT_EQ(registry.allocateSession(handlers[i]), SessionSeq(i, 1));
    EXPECT_FALSE(registry.allocateSession(handlers[8]).isValid());
    EXPECT_EQ(asserts.count(), 1u);

    registry.releaseSession(SessionSeq(3, 1));
    // Session 3 is the one free number, so it is handed out again, with its sequence moved from 1
    // to 2. A lookup must match both parts, which is how a late packet for the earlier holder
    // finds nobody.
    EXPECT_EQ(registry.allocateSession(handlers[8]), SessionSeq(3, 2));
    EXPECT_EQ(registry.lookup(SessionSeq(3, 2)), &handlers[8]);
    EXPECT_EQ(registry.lookup(SessionSeq(3, 1)), nullptr);
    EXPECT_EQ(registry.lookup(SessionSeq(9, 1)), nullptr);
    // Seven more reuses take the sequence from 2 through 3, 4, 5, 6, 7 and 0 back to 1, so it
    // wraps after eight values. The releases pass sequence 0 throughout: the session number alone
    // decides what is freed.
    for (int reuse = 0; reuse < 7; ++reuse) {
        registry.releaseSession(SessionSeq(3, 0));
        registry.allocateSession(handlers[8]);
    }
    EXPECT_EQ(registry.lookup(SessionSeq(3, 1)), &handlers[8]);
}

// Each of the two refused releases counts one assertion.
TEST(SessionRegistry, ReleasingAFreeSessionIsRefused) {
    sys::assertion::AssertRecorder asserts;
    Registry registry;
    registry.releaseSession(SessionSeq(2, 1));
    registry.releaseSession(SessionSeq(20, 1));
    EXPECT_EQ(asserts.count(), 2u);
}

// The datagram must parse, since the result is dereferenced unchecked. A datagram built inside the
// argument lives until the end of the full expression, so callers pass the view straight on and do
// not store it.
packet::View viewOf(const test::Datagram& datagram) {
    return *packet::parse(datagram.data(), datagram.size());
}

test::Datagram transEcho(SessionSeq session, std::uint8_t flags) {
    test::Datagram trans(32, 0);
    packet::writeTrans(trans.data(), session.value(), 4, 0);
    // Written after writeTrans, so the flags the test chose are the ones that stand in the packet.
    trans[5] = flags;
    return trans;
}

// The tracker is declared after the link and the registry because members are constructed in that
// order and it is given both. Its clock and bearer come from the fixture's own link, not from the
// one inside the registry.
class TransTracking : public ::testing::Test {
protected:
    TransTracking() : tracker(link.clock(), link.bearer(), registry) {
        transaction.session = registry.allocateSession(transaction);
    }
    test::FakeLink link;
    Registry registry;
    TransactionTracker tracker;
    RecordingFacilitator transaction;
};

// The average starts as one sample of 10000, and the time out is three times the average: 30000 at
// first. An echo after 4000 makes the sum 14000 over 2 samples, an average of 7000, and so a time
// out of 21000.
TEST_F(TransTracking, TheRoundTripAverageSetsTheNextTimeOut) {
    tracker.enqueue(transaction);
    ASSERT_NE(tracker.takeTrans(), nullptr);
    EXPECT_EQ(transaction.deadline() - transaction.sentAt(), 30000);
    link.clock().advance(4000);
    tracker.onTrans(viewOf(transEcho(transaction.session, packet::FlagEcho)));
    EXPECT_EQ(transaction.acknowledgements, 1);
    EXPECT_EQ(TransactionTrackerTestAccess::sampleCount(tracker), 2);
    EXPECT_EQ(TransactionTrackerTestAccess::rttSum(tracker), 14000);
    EXPECT_EQ(TransactionTrackerTestAccess::rttMicroseconds(tracker), 7000u);
    tracker.enqueue(transaction);
    tracker.takeTrans();
    EXPECT_EQ(transaction.deadline() - transaction.sentAt(), 21000);

    // A retransmitted echo acknowledges without a sample.
    link.clock().advance(50000);
    tracker.onTrans(viewOf(transEcho(transaction.session, packet::FlagRetransmission)));
    EXPECT_EQ(transaction.acknowledgements, 2);
    EXPECT_EQ(TransactionTrackerTestAccess::sampleCount(tracker), 2);
}

// With the starting sample the count would reach 128 and the sum 10000 + 127 * 2000 = 264000. Both
// are halved, to 64 and 132000, which keeps the average while letting newer samples weigh more.
TEST_F(TransTracking, The127thSampleHalvesTheHistory) {
    for (int i = 0; i < 127; ++i) {
        tracker.enqueue(transaction);
        tracker.takeTrans();
        link.clock().advance(2000);
        tracker.onTrans(viewOf(transEcho(transaction.session, 0)));
    }
    EXPECT_EQ(TransactionTrackerTestAccess::sampleCount(tracker), 64);
    EXPECT_EQ(TransactionTrackerTestAccess::rttSum(tracker), (10000 + 127 * 2000) / 2);
}

TEST_F(TransTracking, ALateEchoSendsTheTransAgainAfterThosePending) {
    RecordingFacilitator later;
    later.session = registry.allocateSession(later);
    // With no TRANS awaiting its echo, the tracker reports this long wait instead of a deadline.
    EXPECT_EQ(tracker.timeUntilDeadline(), 100000000);
    tracker.enqueue(transaction);
    tracker.takeTrans();
    tracker.enqueue(later);
    link.clock().advance(30000);
    // Exactly at the deadline the remaining time is reported as 1, not 0.
    EXPECT_EQ(tracker.timeUntilDeadline(), 1);
    // The overdue transaction is queued behind the one already pending, so the next takeTrans
    // fills later and the one after it fills transaction a second time.
    tracker.checkTimeouts();
    tracker.takeTrans();
    EXPECT_EQ(later.fills, 1);
    tracker.takeTrans();
    EXPECT_EQ(transaction.fills, 2);
    // An answer for a session nobody holds is ignored.
    tracker.onTrans(viewOf(transEcho(SessionSeq(6, 1), 0)));
    EXPECT_EQ(transaction.acknowledgements, 0);
}

test::Datagram dataPacket(std::uint16_t block, SessionSeq session, std::uint8_t request,
                          std::vector<std::uint8_t> payload) {
    test::Datagram data(16 + payload.size(), 0);
    packet::writeHeader(data.data(), packet::Data, packet::FlagBlockValid | request, 0,
                        static_cast<std::uint32_t>(payload.size()));
    // The low ten bits of this field carry the block number, which is what the MAP check below
    // masks out with 0x3FF.
    packet::writeU16(data.data() + 6, static_cast<std::uint16_t>(0x8000 | block));
    data[8] = session.value();
    std::copy(payload.begin(), payload.end(), data.begin() + 16);
    return data;
}

TEST(InBlocks, DataIsAcceptedInBlockOrderOnlyAndMapsNameTheNextBlock) {
    test::FakeLink link;
    Registry registry;
    InBlockTracker tracker(link.clock(), link.bearer(), registry);
    RecordingFacilitator transaction;
    transaction.session = registry.allocateSession(transaction);

    tracker.onData(viewOf(dataPacket(0, transaction.session, 0, {1, 2, 3})));
    // A repeat of block 0 and a block 2 that skips block 1 are both dropped, so the expected block
    // stays 1. The request bits are still 0, so no MAP is due either.
    tracker.onData(viewOf(dataPacket(0, transaction.session, 0, {9})));
    tracker.onData(viewOf(dataPacket(2, transaction.session, 0, {9})));
    EXPECT_EQ(transaction.received, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(InBlockTrackerTestAccess::expectedBlock(tracker), 1);
    EXPECT_EQ(tracker.takeMap(), nullptr);

    // A change of the request bits asks for a MAP at once.
    tracker.onData(viewOf(dataPacket(1, transaction.session, 5, {4})));
    const TuBuffer* map = tracker.takeMap();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->data()[4], packet::Map);
    EXPECT_EQ(packet::readU16(map->data() + 6) & 0x3FF, 2);
    EXPECT_EQ(tracker.takeMap(), nullptr);
    // Without traffic a MAP goes out every 10 s.
    link.clock().advance(9999999);
    tracker.checkMapTimer();
    EXPECT_EQ(tracker.takeMap(), nullptr);
    link.clock().advance(1);
    tracker.checkMapTimer();
    EXPECT_NE(tracker.takeMap(), nullptr);

    // Data the transaction refuses does not advance the expected block.
    transaction.accepts = false;
    tracker.onData(viewOf(dataPacket(2, transaction.session, 5, {7})));
    EXPECT_EQ(InBlockTrackerTestAccess::expectedBlock(tracker), 2);
}

} // namespace
} // namespace vx::nazo::vx3::transport
