/*
 * Moves transactions from the queue through the announced, sending and draining slots, and
 * destroys them after their completion has been reported. The user's data goes to open_, which
 * points at a transaction owned by the queue or a slot. Ends and completions free slots for the
 * transactions behind. The listener and the calls to it are guarded by lock_; the slots are not,
 * so they must stay on the transport thread.
 */
#include "core/transport/network/StreamImpl.h"

#include "core/sys/assert/Assert.h"
#include "core/transport/network/TransactionImpl.h"

#include <stdexcept>

namespace vx::nazo::vx3::transport {

StreamImpl::StreamImpl(Dispatcher& transport, std::int32_t streamId, PacketiserFactory& factory,
                       std::uint8_t extraLength)
    : streamId_(streamId), transport_(transport),
      packetiser_(factory.create(transport.bearer(), extraLength)) {}

StreamImpl::~StreamImpl() {
    if (listener_ != nullptr)
        VX_ASSERT_FAILED("a stream has no listener at its end");
    if (open_ != nullptr)
        endTransaction(0);
    if (open_ != nullptr)
        VX_ASSERT_FAILED("a stream has no open transaction at its end");
    // The queue is emptied before the aborts: a completion calls startQueued, which would
    // otherwise start another transaction.
    while (!queue_.empty())
        queue_.pop_back();
    // Announced is aborted before sending, so that completing the sending one finds nothing to
    // promote and release.
    for (std::unique_ptr<Transaction>* slot : {&announced_, &sending_, &draining_}) {
        if (*slot)
            (*slot)->abort();
    }
    if (announced_)
        VX_ASSERT_FAILED("no announced transaction after the aborts");
    if (sending_)
        VX_ASSERT_FAILED("no sending transaction after the aborts");
    if (draining_)
        VX_ASSERT_FAILED("no draining transaction after the aborts");
}

std::unique_ptr<Transaction> StreamImpl::createTransaction(std::uint16_t flags, std::int32_t id) {
    return std::make_unique<TransactionImpl>(transport_, *this, streamId_, flags, id);
}

void StreamImpl::beginTransaction(std::int32_t id, std::uint16_t flags) {
    if (open_ != nullptr)
        VX_ASSERT_FAILED("no transaction is open when one begins");
    std::unique_ptr<Transaction> transaction = createTransaction(flags, id);
    open_ = transaction.get();
    queue_.push_back(std::move(transaction));
    startQueued();
}

void StreamImpl::addBlock(const ProtocolBufferPtr& buffer) {
    if (open_ == nullptr) {
        VX_ASSERT_FAILED("a transaction is open for a block");
        return;
    }
    // The packets are made at once, even while the open transaction still waits in the queue.
    packetiser_->packetise(buffer, open_->blockConsumer());
}

void StreamImpl::endTransaction(std::uint16_t flags) {
    if (open_ == nullptr) {
        VX_ASSERT_FAILED("a transaction is open when it ends");
        return;
    }
    Transaction* transaction = open_;
    open_ = nullptr;
    transaction->end(flags);
    // Only the sending slot needs action now; a transaction that ends in the queue or the
    // announced slot keeps its place.
    if (transaction == sending_.get()) {
        if (transaction->isComplete())
            transaction->notifyComplete();
        else if (!draining_)
            promoteSending();
    }
}

// Example: A has ended and drains, B has ended but stays in sending, so C waits in the queue. When
// A completes, B moves to draining, and C is started and released at once. If sending is taken but
// draining is free, the next transaction is started and then held in announced until sending is
// free.
void StreamImpl::startQueued() {
    while (!queue_.empty() && !announced_ && !(sending_ && draining_)) {
        announced_ = std::move(queue_.front());
        queue_.pop_front();
        announced_->start();
        if (!sending_)
            promoteAnnounced();
    }
}

void StreamImpl::promoteAnnounced() {
    if (!announced_)
        return;
    if (sending_) {
        VX_ASSERT_FAILED("the sending slot is free for the announced transaction");
        return;
    }
    sending_ = std::move(announced_);
    sending_->release();
}

void StreamImpl::promoteSending() {
    if (!sending_ || !sending_->isEnded() || sending_->holdsUntilComplete())
        return;
    if (draining_) {
        VX_ASSERT_FAILED("the draining slot is free for the sending transaction");
        return;
    }
    draining_ = std::move(sending_);
    promoteAnnounced();
}

void StreamImpl::transactionComplete(Transaction& transaction) {
    // Keeps the transaction alive until the listener has returned. It is destroyed when this
    // function ends, so the caller must not use it afterwards.
    std::unique_ptr<Transaction> completed;
    if (&transaction == sending_.get()) {
        completed = std::move(sending_);
        promoteAnnounced();
    } else if (&transaction == draining_.get()) {
        completed = std::move(draining_);
        promoteSending();
    } else if (&transaction == announced_.get()) {
        completed = std::move(announced_);
        startQueued();
    } else {
        throw std::runtime_error("unexpected transaction completion");
    }
    // open_ does not own its transaction and would dangle once the completed one is destroyed.
    if (open_ == completed.get())
        open_ = nullptr;
    startQueued();
    {
        // Holding the lock across the call makes setListener on another thread wait, so a listener
        // is not called after its removal has returned.
        sys::ScopedLock lock(lock_);
        if (listener_ != nullptr)
            listener_->transactionComplete(*completed);
    }
}

bool StreamImpl::dataReceived(Transaction& transaction, const std::uint8_t* data,
                              std::size_t length) {
    sys::ScopedLock lock(lock_);
    return listener_ != nullptr && listener_->dataReceived(transaction, data, length);
}

void StreamImpl::setListener(Transaction::Notification* listener) {
    sys::ScopedLock lock(lock_);
    listener_ = listener;
}

} // namespace vx::nazo::vx3::transport
