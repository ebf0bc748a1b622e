/*
 * Turns sends and flushes into Begin, Data and End commands for the worker, and learns from the
 * worker's completion queue how far they have got. Data opens a transaction when none is open; a
 * flush or a change of flags closes it. The caller's thread compares lastIssued_ with
 * lastCompleted_ to decide how long to wait, while the watcher keeps its own count, because it is
 * told of completions directly and must raise flush events even when nobody drains the queue. The
 * first error stays in error_ and stops further waiting.
 */
#include "core/transport/network/AsyncOutStream.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/time/StopWatch.h"

#include <algorithm>
#include <cstring>

namespace vx::nazo::vx3::transport {

std::int32_t transactionDistance(std::int32_t from, std::int32_t to) {
    // The inner remainder can be negative, hence the added 256. From 254 to 1 it is -253, which
    // becomes 3, so 1 lies three ahead; from 1 to 254 it is 253, returned as -3.
    const std::int32_t distance = ((to - from) % 256 + 256) % 256;
    return distance > 128 ? distance - 256 : distance;
}

AsyncOutStream::AsyncTransactionWatcher::AsyncTransactionWatcher()
    : Identity("AsyncTransactionWatcher", {}, nullptr), Logged("AsyncTransactionWatcher") {}

void AsyncOutStream::AsyncTransactionWatcher::transactionCompleted(std::int32_t number) {
    sys::ScopedLock lock(lock_);
    // The count starts at 0, so the first number expected is 1, and 255 is followed by 0.
    if (number != (lastCompleted_ + 1) % 256)
        VX_ASSERT_FAILED("transactions complete in order");
    lastCompleted_ = number;
    const auto found = pending_.find(number);
    if (found != pending_.end()) {
        const sys::FlushToken token = found->second;
        pending_.erase(found);
        notify(sys::flushEventOf(token));
    }
}

void AsyncOutStream::AsyncTransactionWatcher::expectFlush(std::int32_t number,
                                                          const sys::FlushToken& token) {
    sys::ScopedLock lock(lock_);
    if (pending_.count(number) != 0)
        VX_ASSERT_FAILED("one flush per transaction");
    // The transaction may have completed before this call, and no later completion would then
    // raise its event, so it is raised here. With lastCompleted_ at 5, number 6 is stored and
    // number 5 is notified at once.
    if (transactionDistance(lastCompleted_, number) > 0)
        pending_[number] = token;
    else
        notify(sys::flushEventOf(token));
}

AsyncOutStream::AsyncOutStream(AsyncTransportThreadInterface& thread, StreamWorker& worker,
                               std::int32_t streamId, Limits limits)
    : Identity("AsyncOutStream", std::to_string(streamId), nullptr),
      Logged("AsyncOutStream", std::to_string(streamId)), streamId_(streamId), worker_(worker),
      thread_(thread), bytesSent_(this, "Bytes Sent", 0), relay_(&watcher_, *this),
      limits_(limits) {
    worker_.setCompletionWatcher(&watcher_);
}

AsyncOutStream::~AsyncOutStream() {
    // The watcher is a member of this stream, so the worker must let go of it before the stream's
    // members are destroyed.
    worker_.setCompletionWatcher(nullptr);
    thread_.removeStream(static_cast<std::uint32_t>(streamId_));
}

void AsyncOutStream::post(const StreamCommand& command) {
    StreamWorker::CommandFifo& commands = worker_.commandWriter();
    // While the queue is full, completions are taken meanwhile, so that the worker's backlog of
    // them stays short.
    while (commands.isFull()) {
        processCompletions(0);
        // The wait is limited to half a second so that the loop gets back to draining completions
        // even if no room appears.
        commands.getNotFullWaitable().wait(500000);
    }
    commands.Add(command);
}

void AsyncOutStream::begin(std::uint16_t flags) {
    if (transactionOpen_)
        VX_ASSERT_FAILED("no transaction is open when one begins");
    lastIssued_ = (lastIssued_ + 1) % 256;
    transactionOpen_ = true;
    post(StreamCommand{StreamCommand::Begin, lastIssued_, flags, nullptr});
    processCompletions(0);
}

std::int32_t AsyncOutStream::end(std::uint16_t flags) {
    if (transactionOpen_) {
        post(StreamCommand{StreamCommand::End, 0, flags, nullptr});
        transactionOpen_ = false;
    }
    processCompletions(0);
    // With no transaction open this is still the last number begun, so a flush without new data
    // waits for the previous transaction.
    return lastIssued_;
}

void AsyncOutStream::processCompletions(std::int64_t waitMs) {
    auto& completions = worker_.completions();
    auto& reader = worker_.completionReader();
    // Only the first event is waited for; whatever else is queued is then taken without waiting.
    if (error_ == 0 && waitMs > 0 && completions.isEmpty())
        reader.getNotEmptyWaitable().wait(static_cast<std::uint32_t>(waitMs * 1000));
    while (error_ == 0 && !completions.isEmpty()) {
        const StreamCompleteEvent event = reader.getFirst();
        reader.Remove();
        switch (event.kind) {
        case StreamCompleteEvent::Completed: {
            const std::int32_t number = event.id % 256;
            const std::int32_t expected = (lastCompleted_ + 1) % 256;
            // Numbers must arrive without gaps: after 255 only 0 is accepted, and anything else
            // fails the stream.
            if (number == expected)
                lastCompleted_ = expected;
            else
                fail("transaction out of order " + std::to_string(number) + " vs expected " +
                     std::to_string(expected));
            break;
        }
        case StreamCompleteEvent::InboundData:
            fail("unexpected IN data on OUT stream");
            break;
        case StreamCompleteEvent::Abort:
            fail("abort from network");
            break;
        default:
            break;
        }
    }
}

bool AsyncOutStream::isComplete(std::int32_t number) const {
    return transactionDistance(lastCompleted_, number) <= 0;
}

bool AsyncOutStream::waitFor(std::int32_t number, std::int64_t budgetMs) {
    sys::StopWatch watch(1);
    while (!isComplete(number)) {
        processCompletions(budgetMs);
        // Each round is charged once, because the watch restarts: of 5000 ms, a round of 1200
        // leaves 3800. When the budget runs out or an error is set, the result still tells whether
        // the number completed.
        budgetMs -= watch.elapsedMs();
        watch.restart();
        if (budgetMs < 1 || error_ != 0)
            return isComplete(number);
    }
    return true;
}

void AsyncOutStream::fail(const std::string& text) {
    thread_.reportError(text);
    error_ = -1;
}

std::int32_t AsyncOutStream::send(const std::uint8_t* data, std::uint32_t length) {
    ProtocolBufferPtr buffer = getBuffer();
    // Data is not split here, so one send must fit in the room of a single buffer.
    if (length > buffer->room()) {
        VX_ASSERT_FAILED("sent data fits a buffer");
        return -1;
    }
    std::memcpy(buffer->writePosition(), data, length);
    buffer->commit(buffer->writePosition() + length);
    return sendBuffer(buffer);
}

std::int32_t AsyncOutStream::sendBuffer(const ProtocolBufferPtr& buffer) {
    sys::ScopedLock lock(sendLock_);
    if (error_ != 0)
        return error_;
    if (!transactionOpen_)
        begin(currentFlags_);
    post(StreamCommand{StreamCommand::Data, 0, 0, buffer});
    bytesSent_ += buffer->used();
    return error_;
}

std::int32_t AsyncOutStream::setFlags(std::uint16_t flags) {
    sys::ScopedLock lock(sendLock_);
    // Flags travel with Begin and hold for a whole transaction, so new ones need a new
    // transaction. Equal flags change nothing unless no transaction is open, in which case one is
    // begun.
    if (error_ != 0 || (flags == currentFlags_ && transactionOpen_))
        return error_;
    currentFlags_ = flags;
    end(0x8000);
    begin(flags);
    return error_;
}

std::int32_t AsyncOutStream::endTransaction() {
    sys::ScopedLock lock(sendLock_);
    end(0x8000);
    return error_;
}

std::int32_t AsyncOutStream::flush() {
    sys::ScopedLock lock(sendLock_);
    if (error_ != 0)
        return error_;
    const std::int32_t n = end(0x8000);
    // When an error cut the wait short it has been reported already, so only a real timeout calls
    // fail.
    if (!waitFor(n, limits_.timeBudgetMs) && error_ == 0)
        fail("timed out waiting for transaction " + std::to_string(n));
    return error_;
}

std::int32_t AsyncOutStream::asyncFlush(const sys::FlushToken& token) {
    sys::ScopedLock lock(sendLock_);
    if (error_ != 0)
        return error_;
    // With lastIssued_ at 1 and a window of 2 this gives 255, so only 0 and 1 can be outstanding
    // afterwards. On a new stream it gives 254, which counts as behind 0, and the wait ends at
    // once.
    const std::int32_t a = ((lastIssued_ - limits_.flushWindow) % 256 + 256) % 256;
    if (waitFor(a, limits_.timeBudgetMs)) {
        const std::int32_t n = end(0x8000);
        watcher_.expectFlush(n, token);
    } else if (error_ == 0) {
        fail("timed out waiting for transaction " + std::to_string(a) + "before asyncFlush");
    }
    return error_;
}

} // namespace vx::nazo::vx3::transport
