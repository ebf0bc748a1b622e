#pragma once
// One transaction of a stream: announced with a TRANS packet, carrying the blocks the
// packetiser makes while it is open, complete once it has ended, been released, its TRANS
// packet has been echoed and every block acknowledged. Its blocks are held until it is both
// released and acknowledged, then go out in order. Runs on the transport thread.
#include "core/transport/network/Dispatcher.h"
#include "core/transport/network/PacketBlock.h"

#include <memory>
#include <vector>

namespace vx::nazo::vx3::transport {

class TransactionImpl : public BlockConsumer, public Transaction, public TransactionFacilitator {
public:
    TransactionImpl(Dispatcher& transport, Transaction::Notification& stream, std::int32_t streamId,
                    std::uint16_t flags, std::int32_t id);
    // Releases the session.
    ~TransactionImpl() override;

    void consume(std::unique_ptr<PacketBlock> block) override;

    void release() override;
    void start() override;
    void end(std::uint16_t flags) override;
    void notifyComplete() override;
    bool isComplete() const override { return acknowledged_ && done_ == produced_; }
    bool isEnded() const override { return ended_; }
    bool holdsUntilComplete() const override { return hold_; }
    std::int32_t id() const override { return id_; }
    bool abort() override;
    BlockConsumer& blockConsumer() override { return *this; }
    TransactionFacilitator& facilitator() override { return *this; }

    void fillTransPacket(std::uint8_t* packet) override;
    void acknowledge() override;
    void setTimes(std::int64_t sentAt, std::int64_t deadline) override;
    std::int64_t sentAt() const override { return sentAt_; }
    std::int64_t deadline() const override { return deadline_; }
    void blockDone() override;
    void sessionGranted(SessionSeq id) override;
    bool dataReceived(const std::uint8_t* header, const std::uint8_t* data,
                      std::size_t length) override;

    SessionSeq session() const { return session_; }

private:
    void flush();
    void send(std::unique_ptr<PacketBlock> block);

    Dispatcher& transport_;
    Transaction::Notification& stream_;
    std::int32_t streamId_;
    std::int32_t id_;
    std::int32_t produced_ = 0;
    std::int32_t done_ = 0;
    bool receive_;
    bool flag0_;
    bool hold_;
    bool ended_ = false;
    SessionSeq session_;
    bool started_ = false;
    bool acknowledged_ = false;
    bool released_ = false;
    std::vector<std::unique_ptr<PacketBlock>> held_;
    std::int64_t sentAt_ = 0;
    std::int64_t deadline_ = 0;
};

} // namespace vx::nazo::vx3::transport
