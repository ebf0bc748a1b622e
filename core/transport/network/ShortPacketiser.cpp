/*
 * Turns the segments of a buffer into blocks of DATA packets and passes the blocks to a consumer.
 * packetise decides where blocks end, addSegment counts bytes and opens packets, and finishPacket
 * allocates the TU and copies the payload. The open packet and block live in members between these
 * calls, so finishPacket must come before emitBlock, or the open packet's bytes would miss their
 * block.
 */
#include "core/transport/network/ShortPacketiser.h"

#include "core/sys/assert/Assert.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::transport {

ShortPacketiser::ShortPacketiser(PacketBearer& bearer, std::uint8_t extraLength,
                                 std::int32_t packetsPerBlock)
    : Identity("ShortPacketiser", {}, nullptr), bearer_(bearer), packetsPerBlock_(packetsPerBlock),
      extraLength_(extraLength),
      packetCapacity_(std::max<std::int32_t>(
          0, bearer.tuSize() - static_cast<std::int32_t>(packet::HeaderSize) - extraLength)),
      wastage_(this, "Average Packet Wastage"), totalWastage_(this, "Total Packet Wastage", 0) {}

void ShortPacketiser::packetise(const ProtocolBufferPtr& buffer, BlockConsumer& consumer) {
    if (!buffer || buffer->segments().empty()) {
        VX_ASSERT_FAILED("a packetised buffer holds data");
        return;
    }
    const auto capacity = static_cast<std::uint32_t>(blockCapacity());
    // Without this stop the loop that cuts long segments would never end, as taking 0 off the
    // length leaves it unchanged.
    if (capacity == 0) {
        VX_ASSERT_FAILED("a packet has room for data");
        return;
    }
    packetRoom_ = 0;
    packetPayload_ = 0;
    blockUsed_ = 0;
    packetOpen_ = false;
    payloadStart_ = nullptr;
    for (const ProtocolBuffer::Segment& segment : buffer->segments()) {
        if (segment.length == 0)
            continue;
        std::uint8_t* start = segment.start;
        std::uint32_t length = segment.length;
        // With packets of 1000 bytes a block takes 3000: at 2500 used, a segment of 600 would
        // reach 3100, so the block goes out first and the segment starts a new one.
        if (block_ && blockUsed_ + static_cast<std::int32_t>(length) > blockCapacity()) {
            finishPacket();
            emitBlock(consumer);
        }
        // A segment longer than a whole block fills whole blocks of its own first and goes on
        // in the next: its bytes keep their order, and no block needs a fourth packet.
        while (length > capacity) {
            addSegment(start, capacity);
            finishPacket();
            emitBlock(consumer);
            start += capacity;
            length -= capacity;
        }
        addSegment(start, length);
        // With an average waste of 200 bytes, a packet with 80 left is closed here, since 80 is
        // below 100.
        if (packetRoom_ < wastage_.average() / 2) {
            finishPacket();
            emitBlock(consumer);
        }
    }
    // Both calls do nothing when the last segment has already closed its block.
    finishPacket();
    emitBlock(consumer);
}

void ShortPacketiser::addSegment(std::uint8_t* start, std::uint32_t length) {
    if (!block_) {
        block_ = std::make_unique<PacketBlock>();
        blockUsed_ = 0;
    }
    const std::uint8_t* position = start;
    std::int32_t remaining = static_cast<std::int32_t>(length);
    for (;;) {
        if (!packetOpen_) {
            packetRoom_ = packetCapacity_;
            packetPayload_ = 0;
            payloadStart_ = position;
            packetOpen_ = true;
        }
        const std::int32_t n = std::min(remaining, packetRoom_);
        remaining -= n;
        packetPayload_ += n;
        packetRoom_ -= n;
        blockUsed_ += n;
        // The packet stays open so that the next segment can go on in it. If it is exactly full,
        // the next call takes 0 bytes, closes it and opens another.
        if (remaining == 0)
            return;
        position += n;
        finishPacket();
    }
}

void ShortPacketiser::finishPacket() {
    if (!packetOpen_ || !block_)
        return;
    TuHandle tu = bearer_.allocate();
    const std::int32_t waste = packetCapacity_ - packetPayload_;
    wastage_.addSample(waste);
    totalWastage_ += static_cast<std::uint64_t>(waste);
    std::uint8_t* header = tu->data();
    packet::writeHeader(header, packet::Data, 0, extraLength_,
                        static_cast<std::uint32_t>(packetPayload_));
    // The extra header bytes carry nothing of ours, and never stale bytes of an earlier packet.
    std::memset(header + packet::HeaderSize, 0, extraLength_);
    // One copy from payloadStart_ covers the whole packet, so segments that share a packet must
    // lie back to back in memory.
    std::memcpy(header + packet::HeaderSize + extraLength_, payloadStart_,
                static_cast<std::size_t>(packetPayload_));
    block_->addFragment(std::move(tu));
    packetOpen_ = false;
}

void ShortPacketiser::emitBlock(BlockConsumer& consumer) {
    if (block_)
        consumer.consume(std::move(block_));
}

std::unique_ptr<Packetiser> DefaultPacketiserFactory::create(PacketBearer& bearer,
                                                             std::uint8_t extraLength) {
    // Three is also PacketBlock::MaxFragments; with a larger number addFragment could refuse
    // packets.
    return std::make_unique<ShortPacketiser>(bearer, extraLength, 3);
}

} // namespace vx::nazo::vx3::transport
