/*
 * Gates a transaction's blocks and its completion on events that can come in different orders.
 * release(), acknowledge() and blockDone() each record their event and test what the others left,
 * so that held blocks go out, or completion is reported, as soon as the last condition is met;
 * end() only records. produced_ and done_ keep the block accounts, and a session must have been
 * granted before a block or the TRANS packet can be sent.
 */
#include "core/transport/network/TransactionImpl.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::transport {

TransactionImpl::TransactionImpl(Dispatcher& transport, Transaction::Notification& stream,
                                 std::int32_t streamId, std::uint16_t flags, std::int32_t id)
    : transport_(transport), stream_(stream), streamId_(streamId), id_(id),
      receive_((flags & packet::TransFlagInput) != 0), flag0_((flags & 1) != 0),
      hold_((flags & 0x8000) != 0) {}

// Started but without a session means the request is still waiting; withdrawing it keeps a session
// from being granted to a destroyed object.
TransactionImpl::~TransactionImpl() {
    if (session_.isValid())
        transport_.releaseSession(session_);
    else if (started_)
        transport_.withdrawSessionRequest(*this);
    if (released_ && !held_.empty())
        VX_ASSERT_FAILED("a released transaction holds no blocks at its end");
}

void TransactionImpl::start() {
    session_ = transport_.requestSession(*this);
    started_ = true;
    // Without a session the TRANS packet cannot be built: it is sent once one is granted.
    if (session_.isValid())
        transport_.registerTransaction(*this);
}

void TransactionImpl::sessionGranted(SessionSeq id) {
    session_ = id;
    transport_.registerTransaction(*this);
}

void TransactionImpl::consume(std::unique_ptr<PacketBlock> block) {
    if (!block) {
        VX_ASSERT_FAILED("a consumed block");
        return;
    }
    block->setOwner(this, produced_);
    produced_ += 1;
    // The test for an empty held_ keeps the order: a new block must not overtake those still
    // waiting.
    if (released_ && acknowledged_ && held_.empty())
        send(std::move(block));
    else
        held_.push_back(std::move(block));
}

void TransactionImpl::send(std::unique_ptr<PacketBlock> block) {
    if (!session_.isValid()) {
        VX_ASSERT_FAILED("a sent block has a session");
        return;
    }
    // Filled in here and not in consume(), where the transaction may still be waiting for its
    // session.
    block->sessionSeq = session_;
    transport_.sendBlock(std::move(block));
}

void TransactionImpl::release() {
    released_ = true;
    if (!acknowledged_)
        return;
    if (produced_ == 0 && ended_)
        notifyComplete();
    else
        flush();
}

void TransactionImpl::acknowledge() {
    if (acknowledged_)
        return;
    acknowledged_ = true;
    // Blocks are sent only after this acknowledgement, so the counts normally match here as 0 ==
    // 0, for a transaction without blocks.
    if (ended_ && released_ && done_ == produced_) {
        if (!held_.empty())
            VX_ASSERT_FAILED("a complete transaction holds no blocks");
        notifyComplete();
    } else if (released_) {
        flush();
    }
}

void TransactionImpl::flush() {
    std::vector<std::unique_ptr<PacketBlock>> blocks = std::move(held_);
    held_.clear();
    for (std::unique_ptr<PacketBlock>& block : blocks)
        send(std::move(block));
}

void TransactionImpl::blockDone() {
    done_ += 1;
    if (ended_ && done_ == produced_ && acknowledged_ && released_)
        notifyComplete();
}

void TransactionImpl::end(std::uint16_t flags) {
    if ((flags & 0x8000) != 0)
        hold_ = true;
    ended_ = true;
}

void TransactionImpl::notifyComplete() {
    stream_.transactionComplete(*this);
}

bool TransactionImpl::abort() {
    if (started_ && !session_.isValid())
        transport_.withdrawSessionRequest(*this);
    // Held blocks were never sent, so no acknowledgement will count them. With 3 held, done_ goes
    // from 0 to 3; with 3 sent and 1 acknowledged it stays 1, and the mismatch has the trackers
    // cancelled.
    done_ += static_cast<std::int32_t>(held_.size());
    held_.clear();
    if (started_ && (!acknowledged_ || done_ != produced_))
        transport_.cancelTransaction(*this);
    // Comes last because completion may destroy the transaction; no member is touched after it.
    notifyComplete();
    return true;
}

void TransactionImpl::fillTransPacket(std::uint8_t* packet) {
    std::uint16_t flags = 0;
    if (flag0_)
        flags |= 1;
    if (receive_)
        flags |= packet::TransFlagInput;
    packet::writeTrans(packet, session_.value(), static_cast<std::uint8_t>(streamId_), flags);
    packet[5] = packet::FlagEcho;
}

void TransactionImpl::setTimes(std::int64_t sentAt, std::int64_t deadline) {
    sentAt_ = sentAt;
    deadline_ = deadline;
}

bool TransactionImpl::dataReceived(const std::uint8_t*, const std::uint8_t* data,
                                   std::size_t length) {
    return stream_.dataReceived(*this, data, length);
}

} // namespace vx::nazo::vx3::transport
