#include "core/platform/usb/async/TransferBuffer.h"

#include "core/platform/usb/Results.h"
#include "core/platform/usb/async/HostKept.h"
#include "core/platform/usb/async/TransferWaitBound.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/WaitableSet.h"

#include <algorithm>

namespace vx::sys::usb {

TransferBuffer::TransferBuffer(Handle& handle, std::uint32_t index, std::uint8_t endpoint,
                               std::shared_ptr<LinkFailure> link)
    : data_(std::make_unique<std::uint8_t[]>(Capacity)), index_(index), endpoint_(endpoint),
      context_(handle.createAsyncContext(static_cast<std::int32_t>(index), endpoint)),
      link_(std::move(link)) {}

TransferBuffer::~TransferBuffer() {
    std::lock_guard guard(lock_);
    if (state_.load() == InFlight && context_ && awaitEnd() == ResultTimedOut)
        cancelTransfer();
}

std::int32_t TransferBuffer::awaitEnd() {
    std::uint32_t left =
        TransferWaitBound::limit(static_cast<std::uint32_t>(CompletionWaitMilliseconds));
    IWaitable* ended = context_->getWaitable();
    TransferStop* stop = TransferWaitBound::stop();
    // The context's waitable stays raised until the next submission, so waiting on it here
    // leaves the end for the context to collect. A removal may lower it under a transfer that
    // a poll has collected already: the context is asked first, and again after every slice.
    if (const std::int32_t collected = context_->wait(0); collected != ResultTimedOut)
        return collected;
    WaitableSet ends;
    if (ended != nullptr) {
        ends.add(*ended);
        ends.add(link_->waitable());
        if (stop != nullptr)
            ends.add(stop->waitable());
    }
    while (true) {
        const std::uint32_t slice = std::min(left, SliceMilliseconds);
        std::int32_t result = 0;
        if (ended != nullptr) {
            ends.waitForAny(slice * 1000u);
            result = context_->wait(0);
        } else {
            result = context_->wait(static_cast<std::int32_t>(slice));
        }
        if (result != ResultTimedOut || link_->status() != 0 || slice == left ||
            (stop != nullptr && stop->raised()))
            return result;
        left -= slice;
    }
}

void TransferBuffer::cancelTransfer() {
    if (context_->cancel() != ResultTimedOut)
        return;
    // The host still holds the memory; the slot writes into fresh memory from here on.
    keepForHost(std::shared_ptr<std::uint8_t[]>(std::move(data_)));
    data_ = std::make_unique<std::uint8_t[]>(Capacity);
}

std::int32_t TransferBuffer::submit(std::uint64_t length) {
    std::lock_guard guard(lock_);
    if (state_.load() != Idle)
        VX_ASSERT_FAILED("the buffer is idle at submission");
    state_.store(InFlight);
    failure_.store(0);
    return context_->submit(data_.get(), static_cast<std::uint32_t>(length));
}

std::int32_t TransferBuffer::complete() {
    std::lock_guard guard(lock_);
    if (state_.load() != InFlight)
        VX_ASSERT_FAILED("the buffer is in flight at completion");
    state_.store(Idle);
    fill_.store(0);
    if (const std::int32_t seen = failure_.exchange(0); seen < 0) {
        // A poll that saw the link fail left the transfer with the host.
        if (context_->wait(0) == ResultTimedOut)
            cancelTransfer();
        return seen;
    }
    const std::int32_t result = awaitEnd();
    if (result != ResultTimedOut)
        return result;
    if (const std::int32_t failed = link_->status(); failed != 0) {
        // Another transfer of the link failed: this one goes with it instead of being waited
        // out; the writer logs the failure.
        cancelTransfer();
        return failed;
    }
    const Logger::Logged logger("AsyncWriter");
    if (const TransferStop* stop = TransferWaitBound::stop(); stop != nullptr && stop->raised()) {
        // Its waiter was called off; the writer logs the failure.
        VX_LOG_AT(logger, Logger::Debug)
            << "the transfer of endpoint " << static_cast<unsigned>(endpoint_) << " is stopped";
        cancelTransfer();
        return result;
    }
    VX_LOG_AT(logger, Logger::Error)
        << "the transfer of endpoint " << static_cast<unsigned>(endpoint_)
        << " did not end in time: " << result;
    cancelTransfer();
    return result;
}

bool TransferBuffer::isDone(std::uint32_t milliseconds) {
    std::lock_guard guard(lock_);
    if (state_.load() != InFlight)
        return true;
    if (failure_.load() < 0)
        return false;
    const std::int32_t result = context_->wait(static_cast<std::int32_t>(milliseconds));
    if (result >= 0)
        return true;
    if (result != ResultTimedOut)
        failure_.store(result);
    else if (const std::int32_t failed = link_->status(); failed != 0)
        failure_.store(failed);
    return false;
}

void TransferBuffer::reset() {
    std::lock_guard guard(lock_);
    if (state_.load() == InFlight)
        cancelTransfer();
    state_.store(Idle);
    fill_.store(0);
    failure_.store(0);
}

} // namespace vx::sys::usb
