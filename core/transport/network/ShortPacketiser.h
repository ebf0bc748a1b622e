#pragma once
// Cuts a stream's buffers into DATA packets that fill the link's TUs, grouped into blocks of up
// to three packets. A segment that fits a block is never split across blocks, and a longer one
// fills whole blocks before it goes on in the next; a block also ends early when the room left
// in its packet falls below half of what recent packets left unused, so that a nearly full
// packet is not followed by a nearly empty one. Runs on the transport thread.
#include "core/sys/instrumentation/Instrumented.h"
#include "core/transport/AverageStatistic.h"
#include "core/transport/network/AsyncStream.h"
#include "core/transport/network/PacketBlock.h"

#include <memory>

namespace vx::nazo::vx3::transport {

class ShortPacketiser : public Packetiser, public virtual sys::instrumentation::Instrumented {
public:
    ShortPacketiser(PacketBearer& bearer, std::uint8_t extraLength, std::int32_t packetsPerBlock);

    void packetise(const ProtocolBufferPtr& buffer, BlockConsumer& consumer) override;

    std::int32_t blockCapacity() const { return packetCapacity_ * packetsPerBlock_; }

private:
    // The tests' view of its state.
    friend struct ShortPacketiserTestAccess;

    void addSegment(std::uint8_t* start, std::uint32_t length);
    void finishPacket();
    void emitBlock(BlockConsumer& consumer);

    PacketBearer& bearer_;
    std::int32_t packetsPerBlock_;
    std::uint8_t extraLength_;
    std::int32_t packetCapacity_;
    std::unique_ptr<PacketBlock> block_;
    std::int32_t blockUsed_ = 0;
    bool packetOpen_ = false;
    std::int32_t packetRoom_ = 0;
    std::int32_t packetPayload_ = 0;
    const std::uint8_t* payloadStart_ = nullptr;
    AverageStatistic wastage_;
    sys::instrumentation::Counter64 totalWastage_;
};

class DefaultPacketiserFactory : public PacketiserFactory {
public:
    std::unique_ptr<Packetiser> create(PacketBearer& bearer, std::uint8_t extraLength) override;
};

} // namespace vx::nazo::vx3::transport
