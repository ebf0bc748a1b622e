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
    if (commands_.isEmpty())
        return false;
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
    queueEvent(StreamCompleteEvent{StreamCompleteEvent::Abort, 0, nullptr});
}

void StreamWorkerImpl::queueEvent(StreamCompleteEvent event) {
    postWaiting(completions_, event);
}

void StreamWorkerImpl::transactionComplete(Transaction& transaction) {
    if (TransactionCompletionWatcher* watcher = watcher_.load())
        watcher->transactionCompleted(transaction.id());
    queueEvent(StreamCompleteEvent{StreamCompleteEvent::Completed, transaction.id(), nullptr});
}

bool StreamWorkerImpl::dataReceived(Transaction& transaction, const std::uint8_t* data,
                                    std::size_t length) {
    ProtocolBufferPtr buffer = stream_->getBuffer();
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
