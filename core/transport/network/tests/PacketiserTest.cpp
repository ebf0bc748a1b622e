/*
 * Checks how buffer segments are cut into packets and blocks, and what sealing and rewinding write
 * into the packet headers. The packetiser takes transfer units from the fake link's bearer and
 * passes finished blocks to a BlockCollector, whose contents are then compared by payload lengths
 * or byte by byte. The SealedBlock tests leave the packetiser out and build their blocks by hand,
 * since a block needs its session before it can be sealed.
 */
#include "core/sys/assert/AssertRecorder.h"
#include "core/transport/network/PacketBlock.h"
#include "core/transport/network/ShortPacketiser.h"
#include "core/transport/network/tests/FakeLink.h"
#include "core/transport/network/tests/NetworkTestAccess.h"

#include <gtest/gtest.h>

#include <numeric>

namespace vx::nazo::vx3::transport {
namespace {

class BlockCollector : public BlockConsumer {
public:
    // Takes over the block and keeps the order of arrival, on which the byte comparisons rely.
    void consume(std::unique_ptr<PacketBlock> block) override {
        blocks.push_back(std::move(block));
    }
    // The payload length of every packet, block by block.
    std::vector<std::vector<std::uint32_t>> shape() const {
        std::vector<std::vector<std::uint32_t>> result;
        for (const auto& block : blocks) {
            result.emplace_back();
            for (std::uint64_t i = 0; i < block->count; ++i) {
                const std::uint8_t* header = block->fragments[i]->data();
                // The length field at byte 2 counts 12 bytes of the header, the extra header and
                // the payload. A payload of 100 behind 4 extra bytes gives 116, and 116 - 12 - 4
                // is 100 again.
                result.back().push_back(packet::readU16(header + 2) - 12u - header[11]);
            }
        }
        return result;
    }
    std::vector<std::unique_ptr<PacketBlock>> blocks;
};

// Fills the segments with one running byte value that wraps after 255, so that swapped or dropped
// bytes show up. Each commit closes a segment, also one of length zero, and the segments lie one
// behind the other, so the whole content can be read from start().
ProtocolBufferPtr bufferOf(const std::vector<std::uint32_t>& segments) {
    auto buffer = std::make_shared<ProtocolBuffer>(65536, 1024);
    std::uint8_t value = 0;
    for (std::uint32_t length : segments) {
        for (std::uint32_t i = 0; i < length; ++i)
            buffer->writePosition()[i] = value++;
        buffer->commit(buffer->writePosition() + length);
    }
    return buffer;
}

TEST(Packetiser, CapacitiesFollowTheTuSize) {
    test::FakeLink link(1472);
    ShortPacketiser packetiser(link.bearer(), 0, 3);
    // 1472 less the 16 header bytes is 1456, and three such packets make a block of 4368. Four
    // extra header bytes come off the capacity of each packet.
    EXPECT_EQ(ShortPacketiserTestAccess::packetCapacity(packetiser), 1456);
    EXPECT_EQ(packetiser.blockCapacity(), 4368);
    ShortPacketiser withExtra(link.bearer(), 4, 3);
    EXPECT_EQ(ShortPacketiserTestAccess::packetCapacity(withExtra), 1452);
}

TEST(Packetiser, SegmentsAreSplitAcrossPacketsButNeverAcrossBlocks) {
    struct Case {
        std::vector<std::uint32_t> segments;
        std::vector<std::vector<std::uint32_t>> shape;
    };
    // 3000 bytes fill two packets and 88 bytes of a third. The 1368 left there cannot take 2000,
    // so that segment opens a new block with 1456 + 544. A segment of exactly 4368 fills its block
    // without an empty one after it, and empty segments yield no packet.
    const Case cases[] = {
        {{100}, {{100}}},
        {{3000, 2000}, {{1456, 1456, 88}, {1456, 544}}},
        {{4368}, {{1456, 1456, 1456}}},
        {{0, 10, 0}, {{10}}},
    };
    for (const Case& c : cases) {
        test::FakeLink link(1472);
        ShortPacketiser packetiser(link.bearer(), 0, 3);
        BlockCollector blocks;
        packetiser.packetise(bufferOf(c.segments), blocks);
        EXPECT_EQ(blocks.shape(), c.shape) << c.segments.size() << " segments";
    }
}

TEST(Packetiser, PacketsCarryTheBufferBytesInOrderBehindTheExtraHeader) {
    test::FakeLink link(1472);
    ShortPacketiser packetiser(link.bearer(), 4, 3);
    BlockCollector blocks;
    const ProtocolBufferPtr buffer = bufferOf({3000});
    packetiser.packetise(buffer, blocks);
    std::vector<std::uint8_t> joined;
    for (const auto& block : blocks.blocks) {
        for (std::uint64_t i = 0; i < block->count; ++i) {
            const std::uint8_t* header = block->fragments[i]->data();
            EXPECT_EQ(header[4], packet::Data);
            EXPECT_EQ(header[11], 4);
            const std::uint32_t payload = packet::readU16(header + 2) - 12u - 4u;
            // The payload starts at 16 + 4 = 20. With 1452 bytes per packet, the 3000 are split
            // into 1452, 1452 and 96.
            joined.insert(joined.end(), header + 20, header + 20 + payload);
        }
    }
    EXPECT_EQ(joined, std::vector<std::uint8_t>(buffer->start(), buffer->start() + 3000));
}

TEST(Packetiser, ABlockEndsEarlyWhenItsPacketHasLessThanHalfTheRecentWaste) {
    // Segments of 1156 bytes leave 300 unused in each packet: the average waste becomes 300.
    struct Case {
        std::uint32_t lastSegment;
        bool endsAtOnce;
    };
    for (const Case c : {Case{1316, true}, Case{1306, false}}) {
        test::FakeLink link(1472);
        ShortPacketiser packetiser(link.bearer(), 0, 3);
        BlockCollector history;
        // The history has to go through the same packetiser, because it keeps the average from one
        // call to the next.
        for (int i = 0; i < 100; ++i)
            packetiser.packetise(bufferOf({1156}), history);
        ASSERT_EQ(ShortPacketiserTestAccess::averageWastage(packetiser), 300);
        // 1316 leaves 140 bytes of room (< 150): the block ends, and the next segment opens a
        // new one; 1306 leaves 150 and the next segment shares the packet.
        BlockCollector blocks;
        // The second segment of 100 bytes would fit into either remainder, 140 or 150, so a second
        // block can come only from the waste rule and not from lack of room.
        packetiser.packetise(bufferOf({c.lastSegment, 100}), blocks);
        EXPECT_EQ(blocks.blocks.size(), c.endsAtOnce ? 2u : 1u) << c.lastSegment;
    }
}

// A segment longer than a block would need a fourth packet: it fills whole blocks and goes on
// in the next, its bytes in order, instead of being dropped from a transaction that then
// completes as if it had been sent.
TEST(Packetiser, ASegmentLargerThanABlockFillsWholeBlocksAndGoesOnInTheNext) {
    sys::assertion::AssertRecorder asserts;
    test::FakeLink link(1472);
    ShortPacketiser packetiser(link.bearer(), 0, 3);
    BlockCollector blocks;
    const ProtocolBufferPtr buffer = bufferOf({100, 10000, 10});
    packetiser.packetise(buffer, blocks);
    EXPECT_EQ(asserts.count(), 0u);
    // The 100 bytes stand alone because the long segment does not fit the rest of their block. Two
    // full blocks take 8736 of the 10000, and the remaining 1264 share a packet with the last 10,
    // which gives 1274.
    EXPECT_EQ(blocks.shape(), (std::vector<std::vector<std::uint32_t>>{
                                  {100}, {1456, 1456, 1456}, {1456, 1456, 1456}, {1274}}));
    std::vector<std::uint8_t> joined;
    for (const auto& block : blocks.blocks)
        for (std::uint64_t i = 0; i < block->count; ++i) {
            const std::uint8_t* header = block->fragments[i]->data();
            joined.insert(joined.end(), header + 16,
                          header + 16 + packet::readU16(header + 2) - 12);
        }
    EXPECT_EQ(joined, std::vector<std::uint8_t>(buffer->start(), buffer->start() + 10110));
}

class SealedBlock : public ::testing::Test {
protected:
    std::unique_ptr<PacketBlock> block(std::uint64_t fragments) {
        auto made = std::make_unique<PacketBlock>();
        for (std::uint64_t i = 0; i < fragments; ++i) {
            TuHandle tu = link.bearer().allocate();
            // The echo flag is set from the start, so that the tests can see sealing keep it and
            // rewinding clear it.
            packet::writeHeader(tu->data(), packet::Data, packet::FlagEcho, 0, 10);
            made->addFragment(std::move(tu));
        }
        made->sessionSeq = SessionSeq(3, 2);
        made->setOwner(nullptr, 7);
        return made;
    }
    test::FakeLink link;
};

TEST_F(SealedBlock, FragmentsCarryBlockNumberIndexAndTheLastMark) {
    auto three = block(3);
    // The field joins the block number, the fragment index from bit 12 up and 0x8000 on the last
    // fragment: 0x8000 + 2 * 0x1000 + 5 = 0xA005. seal() returns the last fragment's field. A
    // single fragment is first and last at once, hence 0x8005.
    EXPECT_EQ(three->seal(5, packet::FlagBlockValid), 0xA005);
    const std::uint16_t fields[] = {0x0005, 0x1005, 0xA005};
    for (int i = 0; i < 3; ++i) {
        const std::uint8_t* header = three->fragments[i]->data();
        EXPECT_EQ(packet::readU16(header + 6), fields[i]);
        // The sequence 2 stands above the five bits of session 3, which gives 0x43.
        EXPECT_EQ(header[8], (2 << 5) | 3);
        EXPECT_EQ(header[9], 7);
        EXPECT_EQ(header[5], packet::FlagEcho | packet::FlagBlockValid);
    }
    auto one = block(1);
    EXPECT_EQ(one->seal(5, packet::FlagBlockValid), 0x8005);
}

TEST_F(SealedBlock, RewindMarksARetransmissionOnlyAfterAHandOut) {
    auto three = block(3);
    three->seal(1, packet::FlagBlockValid);
    // Nothing has been handed out yet, so this is no retransmission, and the headers must stay as
    // they are.
    EXPECT_FALSE(three->rewind());
    EXPECT_EQ(three->fragments[0]->data()[5] & packet::FlagRetransmission, 0);
    three->takeNextFragment();
    EXPECT_TRUE(three->rewind());
    EXPECT_EQ(three->nextToSend, 0u);
    // One hand-out is enough to mark all three fragments, including the two that were not yet
    // taken, and to remove their echo flag.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three->fragments[i]->data()[5] & (packet::FlagRetransmission | packet::FlagEcho),
                  packet::FlagRetransmission);
    }
}

TEST_F(SealedBlock, SealingWithoutASessionThrowsAndAFourthFragmentIsRefused) {
    sys::assertion::AssertRecorder asserts;
    auto three = block(3);
    // A block holds three fragments at most. The fourth is refused with an assertion, and its
    // transfer unit must still return to the bearer, which the count at the end confirms.
    three->addFragment(link.bearer().allocate());
    EXPECT_EQ(three->count, 3u);
    EXPECT_EQ(asserts.count(), 1u);
    three->sessionSeq = SessionSeq();
    EXPECT_THROW(
        {
            try {
                three->seal(1, packet::FlagBlockValid);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "SessionSeq value is invalid");
                // The inner handler checks the text, and throwing again lets EXPECT_THROW check
                // the type.
                throw;
            }
        },
        std::runtime_error);
    three.reset();
    EXPECT_EQ(link.bearer().outstandingTus(), 0);
}

} // namespace
} // namespace vx::nazo::vx3::transport
