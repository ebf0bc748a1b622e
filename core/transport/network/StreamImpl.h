#pragma once
// A stream of the network link: turns its user's data into numbered transactions and keeps up
// to three of them under way (announced, sending, draining), handing each transaction's blocks
// to the transport in the order they were made. Runs on the transport thread, except getBuffer
// (the user's thread) and setListener (under the stream's lock).
#include "core/sys/threads/CriticalSection.h"
#include "core/transport/ProtocolBufferFifo.h"
#include "core/transport/network/Dispatcher.h"

#include <deque>
#include <memory>

namespace vx::nazo::vx3::transport {

// The successor of a 10-bit block number.
constexpr std::int32_t nextBlockNumber(std::int32_t n) {
    return (n + 1) % 1024;
}

class StreamImpl : public Stream, public Transaction::Notification {
public:
    StreamImpl(Dispatcher& transport, std::int32_t streamId, PacketiserFactory& factory,
               std::uint8_t extraLength);
    StreamImpl(const StreamImpl&) = delete;
    StreamImpl& operator=(const StreamImpl&) = delete;
    // Ends the open transaction, drops the queued ones and aborts those under way, without
    // telling a listener (which must be gone).
    ~StreamImpl() override;

    void beginTransaction(std::int32_t id, std::uint16_t flags) override;
    void endTransaction(std::uint16_t flags) override;
    ProtocolBufferPtr getBuffer() override { return pool_.acquire(); }
    ProtocolBufferPtr tryGetBuffer() override { return pool_.tryAcquire(); }
    void addBlock(const ProtocolBufferPtr& buffer) override;
    void setListener(Transaction::Notification* listener) override;

    // Throws std::runtime_error "unexpected transaction completion" for a transaction in none
    // of the three slots.
    void transactionComplete(Transaction& transaction) override;
    bool dataReceived(Transaction& transaction, const std::uint8_t* data,
                      std::size_t length) override;

    virtual std::unique_ptr<Transaction> createTransaction(std::uint16_t flags, std::int32_t id);

    const Transaction* announced() const { return announced_.get(); }
    const Transaction* sending() const { return sending_.get(); }
    std::size_t queued() const { return queue_.size(); }

private:
    // The tests' view of its state.
    friend struct StreamImplTestAccess;

    void startQueued();
    void promoteAnnounced();
    void promoteSending();

    std::int32_t streamId_;
    Dispatcher& transport_;
    std::unique_ptr<Transaction> announced_;
    std::unique_ptr<Transaction> sending_;
    std::unique_ptr<Transaction> draining_;
    std::deque<std::unique_ptr<Transaction>> queue_;
    Transaction* open_ = nullptr;
    std::unique_ptr<Packetiser> packetiser_;
    Transaction::Notification* listener_ = nullptr;
    ProtocolBufferFifo pool_;
    sys::CriticalSection lock_;
};

} // namespace vx::nazo::vx3::transport
