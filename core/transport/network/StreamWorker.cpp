/*
 * Links a user's command queue to a stream: a step passes on at most one command, and completions
 * and inbound data come back as events in completions_. Events that find that queue full go to
 * backlog_, which is flushed at the start of each step, so the transport thread need not wait for
 * the reader. Inbound data is refused in that case instead of being kept back.
 */
#include "core/transport/network/StreamWorker.h"

#include "core/sys/assert/Assert.h"
#include "core/transport/network/ShortPacketiser.h"

#include <cstring>

namespace vx::nazo::vx3::transport {

StreamWorkerImpl::StreamWorkerImpl(AsyncTransportCommon& transport, std::uint32_t streamId,
                                   std::int32_t direction)
    : direction_(direction), streamId_(streamId) {
    DefaultPacketiserFactory factory;
    stream_ = transport.createStream(streamId, factory);
    stream_->setListener(this);
}

StreamWorkerImpl::~StreamWorkerImpl() {
    // The listener is removed first, as StreamImpl asserts that it has none at its end. The
    // completions are dropped while the stream still exists, because inbound data sits in buffers
    // taken from it.
    stream_->setListener(nullptr);
    while (!commands_.isEmpty())
        commands_.Remove();
    while (!completions_.isEmpty())
        completions_.Remove();
    stream_.reset();
}

StreamWorker::TransactionCompletionWatcher*
StreamWorkerImpl::setCompletionWatcher(TransactionCompletionWatcher* watcher) {
    return watcher_.exchange(watcher);
}

bool StreamWorkerImpl::step() {
    const bool moved = flushBacklog();
    if (commands_.isEmpty())
        return moved;
    // The command stays at the head of the queue until the stream has taken it, as this reference
    // is used up to then.
    const StreamCommand& command = commands_.getFirst();
    switch (command.kind) {
    case StreamCommand::Begin: {
        std::uint16_t flags = command.flags;
        if (direction_ == Input)
            flags = static_cast<std::uint16_t>(flags | packet::TransFlagInput);
        stream_->beginTransaction(command.id, flags);
        break;
    }
    case StreamCommand::End:
        stream_->endTransaction(command.flags);
        break;
    case StreamCommand::Data:
        if (!command.block)
            VX_ASSERT_FAILED("a data command carries a block");
        else
            stream_->addBlock(command.block);
        break;
    default:
        break;
    }
    commands_.Remove();
    return true;
}

void StreamWorkerImpl::addWaitables(sys::WaitableSet& set) {
    set.add(commands_.getNotEmptyWaitable());
}

void StreamWorkerImpl::abortAll() {
    // Goes through the same queue as the other events, so the reader gets the earlier ones first;
    // the stream itself is not touched.
    queueEvent(StreamCompleteEvent{StreamCompleteEvent::Abort, 0, nullptr});
}

void StreamWorkerImpl::queueEvent(StreamCompleteEvent event) {
    // A backlog that is not empty takes the event even when completions_ has room: with 1 and 2
    // waiting, adding 3 directly would let it overtake them.
    if (backlog_.empty() && !completions_.isFull())
        completions_.Add(std::move(event));
    else
        backlog_.push_back(std::move(event));
}

bool StreamWorkerImpl::flushBacklog() {
    bool moved = false;
    while (!backlog_.empty() && !completions_.isFull()) {
        completions_.Add(std::move(backlog_.front()));
        backlog_.pop_front();
        moved = true;
    }
    return moved;
}

void StreamWorkerImpl::transactionComplete(Transaction& transaction) {
    // The watcher hears of the completion before its event is queued for the reader.
    if (TransactionCompletionWatcher* watcher = watcher_.load())
        watcher->transactionCompleted(transaction.id());
    queueEvent(StreamCompleteEvent{StreamCompleteEvent::Completed, transaction.id(), nullptr});
}

bool StreamWorkerImpl::dataReceived(Transaction& transaction, const std::uint8_t* data,
                                    std::size_t length) {
    // Refused before a buffer is taken: an output stream has no reader for it, and a full queue
    // or an empty pool would make the transport thread wait on the reader.
    if (direction_ != Input || hasBacklog() || completions_.isFull())
        return false;
    ProtocolBufferPtr buffer = stream_->tryGetBuffer();
    if (!buffer)
        return false;
    // A length equal to the room is refused too, so accepted data leaves at least one byte of the
    // buffer free.
    if (length >= buffer->room()) {
        // Inbound data comes one packet at a time; anything this large is refused whole.
        VX_ASSERT_FAILED("inbound data fits a buffer");
        return false;
    }
    std::memcpy(buffer->writePosition(), data, length);
    buffer->commit(buffer->writePosition() + length);
    queueEvent(StreamCompleteEvent{StreamCompleteEvent::InboundData, transaction.id(), buffer});
    return true;
}

} // namespace vx::nazo::vx3::transport
