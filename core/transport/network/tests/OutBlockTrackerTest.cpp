/*
 * Drives the sender's block window by hand: blocks are queued, handed out as packets, and then
 * acknowledged or reported missing by MAPs that the test builds itself. The fixture's map() plays
 * the receiver, the manual clock decides when a time-out is due, and BlockOwner counts the blocks
 * reported as done. The tracker must hand out a block before a MAP can acknowledge it, so the
 * tests call sendAll() or nextPacket() between queue() and map().
 */
#include "core/transport/network/OutBlockTracker.h"
#include "core/transport/network/tests/FakeLink.h"
#include "core/transport/network/tests/NetworkTestAccess.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::transport {
namespace {

// Counts the acknowledgements of its blocks.
class BlockOwner : public Transaction, public TransactionFacilitator {
public:
    void release() override {}
    void start() override {}
    void end(std::uint16_t) override {}
    void notifyComplete() override {}
    bool isComplete() const override { return false; }
    bool isEnded() const override { return false; }
    bool holdsUntilComplete() const override { return false; }
    std::int32_t id() const override { return 1; }
    bool abort() override { return true; }
    // The tracker has no reason to ask for this; should it do so, the test fails with an exception
    // instead of going on with a made-up consumer.
    BlockConsumer& blockConsumer() override { throw std::logic_error("unused"); }
    TransactionFacilitator& facilitator() override { return *this; }
    void fillTransPacket(std::uint8_t*) override {}
    void acknowledge() override {}
    void setTimes(std::int64_t, std::int64_t) override {}
    std::int64_t sentAt() const override { return 0; }
    std::int64_t deadline() const override { return 0; }
    void sessionGranted(SessionSeq) override {}
    void blockDone() override { done += 1; }
    bool dataReceived(const std::uint8_t*, const std::uint8_t*, std::size_t) override {
        return false;
    }
    int done = 0;
};

class OutBlocks : public ::testing::Test {
protected:
    OutBlocks()
        : configuration(LinkConfiguration::forClock(link.clock())),
          tracker(link.clock(), link.bearer(), configuration) {}

    // Queues blocks whose fragments carry 8 bytes of payload. The session has to be set, because
    // sealing a block without a valid one throws. The owner is held by plain pointer and must
    // outlive its blocks in the tracker.
    void queue(int blocks, std::uint64_t fragments = 1, BlockOwner* by = nullptr) {
        for (int i = 0; i < blocks; ++i) {
            auto block = std::make_unique<PacketBlock>();
            for (std::uint64_t f = 0; f < fragments; ++f) {
                TuHandle tu = link.bearer().allocate();
                packet::writeHeader(tu->data(), packet::Data, 0, 0, 8);
                block->addFragment(std::move(tu));
            }
            block->sessionSeq = SessionSeq(0, 1);
            block->setOwner(by != nullptr ? by : &owner, i);
            tracker.queueBlock(std::move(block));
        }
    }
    // Hands out every packet there is; the packets' block fields.
    std::vector<std::uint16_t> sendAll() {
        std::vector<std::uint16_t> fields;
        while (TuBuffer* tu = tracker.nextPacket())
            fields.push_back(packet::readU16(tu->data() + 6));
        return fields;
    }
    // Plays a MAP from the receiver: next is the block it expects, and a set bit marks a block
    // before that as missing. Block 10, for example, is bit 2 of byte 1, since 10 >> 3 = 1 and 10
    // & 7 = 2.
    void map(std::uint32_t next, std::initializer_list<std::uint32_t> missing = {}) {
        std::uint8_t bitmap[128] = {};
        for (std::uint32_t b : missing)
            bitmap[b >> 3] = static_cast<std::uint8_t>(bitmap[b >> 3] | (1u << (b & 7)));
        tracker.handleMap(next, bitmap);
    }
    // Takes one packet out of the tracker to look at it, so a packet of another type is used up by
    // the call as well.
    bool mapResetNext() {
        TuBuffer* tu = tracker.nextPacket();
        return tu != nullptr && tu->data()[4] == packet::MapReset;
    }

    test::FakeLink link;
    LinkConfiguration configuration;
    BlockOwner owner;
    // Declared last and so destroyed first, while the owner, the configuration and the link it
    // refers to still exist.
    OutBlockTracker tracker;
};

TEST_F(OutBlocks, AMapAcknowledgesEverythingBeforeItsBlock) {
    queue(8);
    EXPECT_EQ(sendAll().size(), 8u);
    map(5);
    // Blocks 0 to 4 are done, and 5, 6 and 7 stay outstanding.
    EXPECT_EQ(owner.done, 5);
    EXPECT_EQ(OutBlockTrackerTestAccess::windowStart(tracker), 5u);
    EXPECT_EQ(OutBlockTrackerTestAccess::outstandingBlocks(tracker), 3u);
}

TEST_F(OutBlocks, AMissingBlockIsResentAtOnceAndAgainAfterItsTimeOutOrOnItsSecondReport) {
    queue(5);
    sendAll();
    // Overtaken by the blocks after it: lost, resent on the first report.
    map(5, {2});
    // Blocks 0, 1, 3 and 4 are acknowledged although block 2 still holds the window's start. The
    // low ten bits of the block field are the block number, hence the mask.
    EXPECT_EQ(owner.done, 4);
    std::vector<std::uint16_t> resent = sendAll();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0] & 0x3FF, 2);

    // A MAP made before the resend arrived: not sent a third time on its first report.
    map(5, {2});
    EXPECT_TRUE(sendAll().empty()) << "resent just now";
    map(5, {2});
    resent = sendAll();
    ASSERT_EQ(resent.size(), 1u);
    EXPECT_EQ(resent[0] & 0x3FF, 2);

    // Reported once, but resent 10 ms ago: resent at once, marked as a retransmission.
    queue(1);
    sendAll();
    link.clock().advance(10000);
    map(5, {2});
    TuBuffer* again = tracker.nextPacket();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->data()[5] & packet::FlagRetransmission, 0);
}

TEST_F(OutBlocks, AnUnansweredWindowHasItsOldestBlockResentOncePerTimeOutWithAMapAskedFor) {
    // The block numbers of the DATA packets handed out, leaving out the NOPs of map requests.
    const auto dataSent = [this] {
        std::vector<std::uint32_t> blocks;
        while (TuBuffer* tu = tracker.nextPacket()) {
            if (tu->data()[4] == packet::Data)
                blocks.push_back(packet::readU16(tu->data() + 6) & 0x3FFu);
        }
        return blocks;
    };
    queue(6);
    sendAll();
    // The value is kept because a time-out must raise it: a changed number is how the peer is
    // asked for a fresh MAP.
    const std::uint8_t request = tracker.mapRequest();
    link.clock().advance(10000);
    tracker.checkTimeouts();
    EXPECT_EQ(dataSent(), std::vector<std::uint32_t>{0}) << "the window is not sent again whole";
    EXPECT_NE(tracker.mapRequest(), request);

    link.clock().advance(5000);
    tracker.checkTimeouts();
    EXPECT_TRUE(dataSent().empty()) << "the MAP asked for may still come";
    // This makes 10 ms since the resend and not since the first sending; the time-out starts anew
    // with each resend.
    link.clock().advance(5000);
    tracker.checkTimeouts();
    EXPECT_EQ(dataSent(), std::vector<std::uint32_t>{0});

    // The answer names the others that were lost, which are resent on it.
    map(6, {0, 2, 3});
    // Block 0 was resent a moment ago and is left out although it is reported. Blocks 1, 4 and 5
    // are acknowledged, which gives the three done.
    EXPECT_EQ(dataSent(), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(owner.done, 3);
}

TEST_F(OutBlocks, AMapThatDoesNotFitTheWindowIsAnsweredWithAMapReset) {
    queue(8);
    sendAll();
    struct Case {
        std::uint32_t next;
        std::uint32_t missing;
    };
    // The window runs from 0 to 8. The first case reports block 4 missing directly before its next
    // block 5; the others name a next block, 600 or 9, beyond the window's end. A refused MAP must
    // not acknowledge anything, so the count stays at zero.
    for (const Case c : {Case{5, 4}, Case{600, 1000}, Case{9, 1000}}) {
        if (c.missing < 1024)
            map(c.next, {c.missing});
        else
            map(c.next);
        EXPECT_TRUE(mapResetNext()) << c.next;
        EXPECT_EQ(owner.done, 0);
    }
}

TEST_F(OutBlocks, TheWindowWrapsPastTheLastBlockNumber) {
    // Four rounds of 255 blocks bring the start to 1020. Seven more take the numbers 1020 to 1023
    // and 0 to 2, so the end is 3. Block 10 then lies outside the wrapped window, while 1 lies
    // inside it and acknowledges five blocks.
    for (int round = 0; round < 4; ++round) {
        queue(255);
        sendAll();
        map(OutBlockTrackerTestAccess::windowEnd(tracker));
    }
    ASSERT_EQ(OutBlockTrackerTestAccess::windowStart(tracker), 1020u);
    queue(7);
    sendAll();
    ASSERT_EQ(OutBlockTrackerTestAccess::windowEnd(tracker), 3u);
    map(10);
    EXPECT_TRUE(mapResetNext());
    map(1);
    EXPECT_EQ(OutBlockTrackerTestAccess::windowStart(tracker), 1u);
}

TEST_F(OutBlocks, NoNewBlockBeyondTheWindowUntilItsStartIsAcknowledged) {
    // The window holds 512 blocks, half of the 1024 numbers. The last block queued waits until
    // block 0 is acknowledged and its place comes free.
    queue(513);
    EXPECT_EQ(sendAll().size(), 512u);
    map(1);
    EXPECT_EQ(sendAll().size(), 1u);
}

TEST_F(OutBlocks, MapRequestsRideOnEverySixtyFourthPacketAndOnTheLastWhenIdle) {
    queue(70);
    std::vector<std::uint8_t> requests;
    while (tracker.nextPacket() != nullptr)
        requests.push_back(tracker.mapRequest());
    // The index is one less than the packet's count: after 63 packets there is no request, the
    // 64th raises the number to 1, and the 70th, the last one waiting, raises it to 2.
    EXPECT_EQ(requests[62], 0);
    EXPECT_EQ(requests[63], 1);
    EXPECT_EQ(requests[68], 1);
    EXPECT_EQ(requests[69], 2);
    // With nothing outstanding and nothing to send the map timer rests.
    map(70);
    EXPECT_EQ(tracker.nextPacket(), nullptr);
    EXPECT_EQ(tracker.timeUntilMapDue(), 100000000);
}

TEST_F(OutBlocks, AMapForTheBlockBeingHandedOutNeverFreesItInUse) {
    queue(1, 3);
    queue(1, 1);
    TuBuffer* first = tracker.nextPacket();
    ASSERT_NE(first, nullptr);
    // The MAP arrives while the caller still holds the first of three fragments. The block counts
    // as done at once, but its memory has to stay until the caller is finished with that packet.
    map(1);
    EXPECT_EQ(owner.done, 1);
    // The rest of the acknowledged block is not sent; the next block is.
    const std::vector<std::uint16_t> rest = sendAll();
    ASSERT_EQ(rest.size(), 1u);
    // The last-fragment mark 0x8000 with block number 1, so fragments 1 and 2 of block 0 were
    // skipped.
    EXPECT_EQ(rest[0], 0x8001);
}

TEST_F(OutBlocks, CancellingATransactionDropsItsBlocksWithoutAcknowledgement) {
    BlockOwner other;
    queue(3, 1, &other);
    queue(2);
    tracker.nextPacket();
    // One of the three blocks was already handed out and two were waiting; both kinds must go. The
    // owner is a local of this test and dies before the tracker, so no pointer to it may stay
    // behind.
    tracker.cancel(&other);
    EXPECT_EQ(other.done, 0);
    EXPECT_EQ(sendAll().size(), 2u);
    // Taking the tracker's own end acknowledges whatever was sent, without assuming which numbers
    // the cancelled blocks used up.
    map(OutBlockTrackerTestAccess::windowEnd(tracker));
    EXPECT_EQ(owner.done, 2);
    EXPECT_EQ(OutBlockTrackerTestAccess::outstandingBlocks(tracker), 0u);
    tracker.cancel(nullptr);
    EXPECT_EQ(link.bearer().outstandingTus(), 2) << "only the NOP and MAPRESET packets";
}

} // namespace
} // namespace vx::nazo::vx3::transport
