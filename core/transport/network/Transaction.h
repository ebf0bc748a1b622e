#pragma once
// A transaction of a stream on the network link, and the faces it shows: to the packetiser (the
// block consumer), to the transport's trackers (the facilitator), and to its stream (the
// notification it reports through). Everything here runs on the transport thread.
#include "core/transport/Packet.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::transport {

struct PacketBlock;

class BlockConsumer {
public:
    virtual ~BlockConsumer() = default;
    // Each block the packetiser completes, in order.
    virtual void consume(std::unique_ptr<PacketBlock> block) = 0;
};

// What the transport's trackers call on a transaction.
class TransactionFacilitator {
public:
    virtual ~TransactionFacilitator() = default;
    // Writes the 32-byte TRANS packet into the packet buffer.
    virtual void fillTransPacket(std::uint8_t* packet) = 0;
    // The adapter echoed the TRANS packet.
    virtual void acknowledge() = 0;
    virtual void setTimes(std::int64_t sentAt, std::int64_t deadline) = 0;
    virtual std::int64_t sentAt() const = 0;
    virtual std::int64_t deadline() const = 0;
    // One of its blocks was acknowledged.
    virtual void blockDone() = 0;
    // The session it waited for, once another transaction gave it back.
    virtual void sessionGranted(SessionSeq id) = 0;
    // Inbound data of an inbound transaction; true when accepted.
    virtual bool dataReceived(const std::uint8_t* header, const std::uint8_t* data,
                              std::size_t length) = 0;
};

class Transaction {
public:
    class Notification {
    public:
        virtual void transactionComplete(Transaction& transaction) = 0;
        virtual bool dataReceived(Transaction&, const std::uint8_t*, std::size_t) { return false; }
        virtual ~Notification() = default;
    };

    Transaction() = default;
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    virtual ~Transaction() = default;

    virtual void release() = 0;
    virtual void start() = 0;
    virtual void end(std::uint16_t flags) = 0;
    virtual void notifyComplete() = 0;
    virtual bool isComplete() const = 0;
    virtual bool isEnded() const = 0;
    virtual bool holdsUntilComplete() const = 0;
    virtual std::int32_t id() const = 0;
    virtual bool abort() = 0;
    virtual BlockConsumer& blockConsumer() = 0;
    virtual TransactionFacilitator& facilitator() = 0;
};

} // namespace vx::nazo::vx3::transport
