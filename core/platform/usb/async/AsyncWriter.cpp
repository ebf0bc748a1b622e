#include "core/platform/usb/async/AsyncWriter.h"

#include "core/platform/usb/Results.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/text/StringUtils.h"

#include <cstring>
#include <exception>

namespace vx::sys::usb {

AsyncWriter::AsyncWriter(Handle& handle, std::uint8_t endpoint,
                         std::unique_ptr<AsyncTransferWatcher> watcher, std::uint32_t packetMask,
                         std::uint32_t zeroLengthMask, std::shared_ptr<LinkFailure> link)
    : Logger::Logged("AsyncWriter"), endpoint_(endpoint),
      link_(link ? std::move(link) : std::make_shared<LinkFailure>()), watcher_(std::move(watcher)),
      packetMask_(packetMask), zeroLengthMask_(zeroLengthMask) {
    for (std::uint32_t i = 0; i < BufferCount; ++i)
        buffers_[i] = std::make_unique<TransferBuffer>(handle, i, endpoint, link_);
    watcher_->addHandler(&relay_);
}

AsyncWriter::~AsyncWriter() {
    watcher_->stop();
    watcher_->removeHandler(&relay_);
    watcher_.reset();
    // Each buffer waits for its transfer before its memory goes.
    for (auto& buffer : buffers_)
        buffer.reset();
}

void AsyncWriter::FlushRelay::handle(const EventTemplate<AsyncFlushEvent>::Source*,
                                     const AsyncFlushEvent& event) {
    // After a failure no token is announced: the transfers before it did not all end well.
    if (owner_.error_.load() != 0)
        return;
    owner_.EventTemplate<AsyncFlushEvent>::Source::notify(event);
}

void AsyncWriter::lock() {
    if (holdsLock()) {
        ++depth_;
        return;
    }
    lock_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    depth_ = 1;
}

void AsyncWriter::unlock() {
    if (--depth_ > 0)
        return;
    owner_.store(std::thread::id(), std::memory_order_relaxed);
    lock_.unlock();
    drain();
}

bool AsyncWriter::holdsLock() const {
    // A thread finds its own id here only after storing it itself, and always reads its own last
    // store: the owner needs no ordering beyond the mutex's.
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

std::int32_t AsyncWriter::getBuffer(void** buffer, std::uint64_t size) {
    *buffer = nullptr;
    if (size > MaximumRequest) {
        VX_ASSERT_FAILED("a request holds at most 8,192 bytes");
        return ResultInvalidArgument;
    }
    lock();
    if (reserved_) {
        // Only this thread can hold the reservation here: it asks again without a commit.
        VX_LOG(Logger::Warn) << "a request was given back without a commit";
        reserved_ = false;
        unlock();
    }
    TransferBuffer& current = currentBuffer();
    if (current.inFlight() && error_.load() == 0)
        completeBuffer(current);
    if (current.fill() > TransferBuffer::TransferUnit ||
        current.fill() + size > TransferBuffer::Capacity) {
        VX_ASSERT_FAILED("the request fits the current buffer");
        unlock();
        return ResultInvalidArgument;
    }
    *buffer = current.data() + current.fill();
    reserved_ = true;
    reservedSize_ = size;
    return 0;
}

void AsyncWriter::abandon() {
    if (!holdsLock() || !reserved_)
        return;
    reserved_ = false;
    unlock();
}

std::int32_t AsyncWriter::commit(void* buffer, std::uint64_t size) {
    if (!holdsLock() || !reserved_) {
        VX_ASSERT_FAILED("commit follows getBuffer on the same thread");
        return ResultInvalidArgument;
    }
    reserved_ = false;
    struct Leave {
        AsyncWriter& writer;
        ~Leave() { writer.unlock(); }
    } leave{*this};

    if (const std::int32_t failed = error_.load(); failed != 0)
        return failed;
    TransferBuffer& current = currentBuffer();
    if (buffer != current.data() + current.fill() || size > reservedSize_) {
        VX_ASSERT_FAILED("commit covers the room getBuffer gave");
        return ResultInvalidArgument;
    }
    current.setFill(current.fill() + size);
    if (current.fill() < TransferBuffer::TransferUnit)
        return 0;
    const std::uint64_t spill = current.fill() - TransferBuffer::TransferUnit;
    current.setFill(spill);
    if (submitBuffer(current, TransferBuffer::TransferUnit) < 0)
        return error_.load();
    advance();
    if (spill > 0) {
        TransferBuffer& next = currentBuffer();
        if (next.inFlight() && completeBuffer(next) < 0)
            return error_.load();
        // The spill lies past the submitted 64 KiB: reading it does not touch the transfer.
        std::memcpy(next.data(), current.data() + TransferBuffer::TransferUnit, spill);
        next.setFill(spill);
        current.setFill(0);
    }
    return 0;
}

std::int32_t AsyncWriter::flush() {
    if (const std::int32_t failed = error_.load(); failed != 0)
        return failed;
    lock();
    std::int32_t answer = 0;
    TransferBuffer& pending = currentBuffer();
    do {
        if (!pending.inFlight() && pending.fill() > 0 &&
            submitBuffer(pending, pending.fill()) < 0) {
            answer = error_.load();
            break;
        }
        bool failed = false;
        for (std::uint32_t step = 1; step < BufferCount && !failed; ++step) {
            TransferBuffer& older = *buffers_[(current_ + step) & (BufferCount - 1)];
            if (older.inFlight() && completeBuffer(older) < 0)
                failed = true;
        }
        if (failed) {
            answer = error_.load();
            break;
        }
        if (!pending.inFlight())
            break;
        const std::uint64_t length = pending.fill();
        answer = completeBuffer(pending);
        if (length > 0 && answer >= 0 && (length & packetMask_) == 0 &&
            (length & zeroLengthMask_) != 0) {
            // Ends a transfer whose packets were all full; its outcome changes nothing.
            pending.submit(0);
            pending.complete();
        }
    } while (false);
    unlock();
    return answer;
}

std::int32_t AsyncWriter::flushAsync(const FlushToken& token) {
    if (const std::int32_t failed = error_.load(); failed != 0)
        return failed;
    lock();
    TransferBuffer& pending = currentBuffer();
    if (!pending.inFlight() && pending.fill() > 0) {
        if (submitBuffer(pending, pending.fill()) < 0) {
            unlock();
            return error_.load();
        }
        advance();
    }
    queue(WatcherCall{WatcherCall::Flush, 0, nullptr, token});
    unlock();
    return 0;
}

std::int32_t AsyncWriter::submitBuffer(TransferBuffer& buffer, std::uint64_t length) {
    const std::int32_t result = buffer.submit(length);
    if (result < 0) {
        VX_LOG(failureLevel(result))
            << "the transfer of buffer " << buffer.index() << " was refused: " << result;
        fail(result);
        return result;
    }
    const std::uint32_t index = buffer.index();
    // A transfer the host has already ended well leaves the watcher nothing to wait for: a token
    // queued after it waits only on what is still in flight, and a host that completes at once
    // then costs the watcher no wake-up per transfer. A failed one is still handed over, so that
    // the watcher fails the writer without another call of the producer.
    watched_[index] = !buffer.isDone(0);
    if (!watched_[index])
        return result;
    auto transfer = std::make_shared<async::Transfer>();
    transfer->index = static_cast<std::int32_t>(index);
    transfer->isComplete = [this, index](std::uint32_t milliseconds) {
        return pollTransfer(index, milliseconds);
    };
    queue(
        WatcherCall{WatcherCall::Watch, static_cast<std::int32_t>(index), std::move(transfer), {}});
    return result;
}

std::int32_t AsyncWriter::completeBuffer(TransferBuffer& buffer) {
    const std::int32_t result = buffer.complete();
    if (result >= 0) {
        if (watched_[buffer.index()])
            queue(WatcherCall{
                WatcherCall::Done, static_cast<std::int32_t>(buffer.index()), nullptr, {}});
        watched_[buffer.index()] = false;
        return result;
    }
    VX_LOG(failureLevel(result)) << "the transfer of buffer " << buffer.index()
                                 << " failed: " << result;
    fail(result);
    return result;
}

void AsyncWriter::fail(std::int32_t status) {
    if (error_.load() != 0)
        return;
    // Set first: from here on no flush token is announced.
    error_.store(status);
    // The other writers of the link stop waiting for their transfers now.
    link_->raise(status);
    for (std::uint32_t i = 0; i < BufferCount; ++i) {
        queue(WatcherCall{WatcherCall::Done, static_cast<std::int32_t>(i), nullptr, {}});
        buffers_[i]->reset();
    }
    watched_.fill(false);
    EventTemplate<UsbErrorEvent>::Source::notify(UsbErrorEvent{status});
}

bool AsyncWriter::pollTransfer(std::uint32_t index, std::uint32_t milliseconds) {
    TransferBuffer& buffer = *buffers_[index];
    if (buffer.isDone(milliseconds))
        return true;
    if (const std::int32_t failure = buffer.failure(); failure < 0 && error_.load() == 0) {
        lock();
        if (error_.load() == 0) {
            VX_LOG(failureLevel(failure))
                << "the transfer of buffer " << index << " failed: " << failure;
            fail(failure);
        }
        unlock();
    }
    return false;
}

void AsyncWriter::queue(WatcherCall call) {
    std::lock_guard guard(queueLock_);
    queued_.push_back(std::move(call));
    queuedCount_.store(queued_.size());
}

void AsyncWriter::drain() {
    // Most requests queue nothing. A call this thread queued is seen here, or was taken already
    // by the thread that handed it over.
    if (queuedCount_.load() == 0)
        return;
    while (true) {
        std::unique_lock sending(drainLock_, std::try_to_lock);
        // Another thread is handing calls over; it takes these too.
        if (!sending.owns_lock())
            return;
        while (true) {
            WatcherCall call;
            {
                std::lock_guard guard(queueLock_);
                if (queued_.empty())
                    break;
                call = std::move(queued_.front());
                queued_.pop_front();
                queuedCount_.store(queued_.size());
            }
            try {
                switch (call.kind) {
                case WatcherCall::Watch:
                    watcher_->watch(call.index, std::move(call.transfer));
                    break;
                case WatcherCall::Done:
                    watcher_->transferDone(call.index);
                    break;
                case WatcherCall::Flush:
                    watcher_->notifyFlushed(call.token);
                    break;
                }
            } catch (const std::exception& error) {
                VX_LOG(Logger::Error) << "the transfer watcher failed: " << error.what();
            }
        }
        sending.unlock();
        std::lock_guard guard(queueLock_);
        if (queued_.empty())
            return;
    }
}

} // namespace vx::sys::usb
