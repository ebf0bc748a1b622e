#pragma once
// A stream of the network link as its worker drives it, and the packetiser that cuts its data
// into blocks.
#include "core/transport/ProtocolBuffer.h"
#include "core/transport/network/Transaction.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::transport {

class PacketBearer;

class Packetiser {
public:
    virtual ~Packetiser() = default;
    // Every block made of the buffer reaches the consumer before the call returns.
    virtual void packetise(const ProtocolBufferPtr& buffer, BlockConsumer& consumer) = 0;
};

class PacketiserFactory {
public:
    virtual ~PacketiserFactory() = default;
    virtual std::unique_ptr<Packetiser> create(PacketBearer& bearer, std::uint8_t extraLength) = 0;
};

// Runs on the transport thread, except getBuffer, which the stream's user calls.
class Stream {
public:
    virtual ~Stream() = default;
    virtual void beginTransaction(std::int32_t id, std::uint16_t flags) = 0;
    virtual void endTransaction(std::uint16_t flags) = 0;
    virtual ProtocolBufferPtr getBuffer() = 0;
    // Null when every buffer is out; never waits.
    virtual ProtocolBufferPtr tryGetBuffer() = 0;
    virtual void addBlock(const ProtocolBufferPtr& buffer) = 0;
    // Not owned; null removes it.
    virtual void setListener(Transaction::Notification* listener) = 0;
};

} // namespace vx::nazo::vx3::transport
