#pragma once
// The transport implementation of the network link as its streams, transactions and thread see
// it. Every operation runs on the transport thread.
#include "core/sys/threads/IWaitable.h"
#include "core/transport/Packet.h"
#include "core/transport/network/AsyncStream.h"
#include "core/transport/network/Transaction.h"
#include "core/transport/network/TuBuffer.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::transport {

struct PacketBlock;

class Dispatcher {
public:
    virtual ~Dispatcher() = default;
    virtual PacketBearer& bearer() = 0;
    // Queues a filled block for numbering and sending.
    virtual void sendBlock(std::unique_ptr<PacketBlock> block) = 0;
    // The transaction tracker sends its TRANS packet until the adapter echoes it.
    virtual void registerTransaction(TransactionFacilitator& transaction) = 0;
    // Forgets the transaction's blocks and TRANS packet.
    virtual void cancelTransaction(TransactionFacilitator& transaction) = 0;
    // A free session with its next sequence, or the invalid value when all are taken.
    virtual SessionSeq allocateSession(TransactionFacilitator& handler) = 0;
    // A free session at once, or else the invalid value, and the handler waits in turn until a
    // released session is granted to it (sessionGranted).
    virtual SessionSeq requestSession(TransactionFacilitator& handler) = 0;
    // The handler waits no more; nothing when it was not waiting.
    virtual void withdrawSessionRequest(TransactionFacilitator& handler) = 0;
    // Grants the session to the first waiting handler, if any.
    virtual void releaseSession(SessionSeq id) = 0;
    virtual std::unique_ptr<Stream> createStream(std::uint32_t streamId,
                                                 PacketiserFactory& factory) = 0;
};

class AsyncTransportImpl : public Dispatcher {
public:
    virtual sys::IWaitable& receiveWaitable() = 0;
    // Microseconds until the next timer event.
    virtual std::uint32_t waitTimeUs() = 0;
    // Receives one packet, or else runs the timers and sends one; true when it did either.
    virtual bool poll() = 0;
    virtual void shutdown() = 0;
};

class TransactionIndex {
public:
    virtual ~TransactionIndex() = default;
    // The registered handler of a session and sequence, null when none.
    virtual TransactionFacilitator* lookup(SessionSeq id) const = 0;
};

} // namespace vx::nazo::vx3::transport
