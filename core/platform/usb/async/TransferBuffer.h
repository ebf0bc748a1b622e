#pragma once
// One slot of the writer's ring: 72 KiB of memory submitted as one transfer of at most 64 KiB
// (the rest is spill room for a request that crosses the 64 KiB mark), with the context reused
// for every transfer of the slot. Its own lock serialises the watcher's poll with submit,
// complete and reset, so that one context is never waited on by two threads at once. Once the
// link it goes over has failed, a transfer still in flight is not waited for any more: it is
// cancelled and fails with the link's status.

#include "core/platform/usb/async/AsyncContext.h"
#include "core/platform/usb/async/LinkFailure.h"
#include "core/platform/usb/handles/Handle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vx::sys::usb {

class TransferBuffer {
public:
    static constexpr std::uint64_t Capacity = 73728;
    static constexpr std::uint64_t TransferUnit = 65536;
    static constexpr std::int32_t CompletionWaitMilliseconds = 10000;
    // The slices of a wait for a transfer; the link's failure ends a wait at once.
    static constexpr std::uint32_t SliceMilliseconds = 200;

    enum State : std::int32_t { Idle = 0, InFlight = 1 };

    TransferBuffer(Handle& handle, std::uint32_t index, std::uint8_t endpoint,
                   std::shared_ptr<LinkFailure> link);
    // A transfer still in flight is waited for (and cancelled when it does not end in time)
    // before the memory goes: the host may still read it. Memory the host keeps past the
    // context's bound is never freed.
    ~TransferBuffer();
    TransferBuffer(const TransferBuffer&) = delete;
    TransferBuffer& operator=(const TransferBuffer&) = delete;

    std::int32_t submit(std::uint64_t length);
    // Collects the transfer: its bytes, or the failure a poll saw (cancelling a transfer the host
    // still holds), or the wait's status (a time-out cancels it), or the link's failure (which
    // cancels it too).
    std::int32_t complete();
    // The watcher's poll: whether the transfer has ended well. A failure is kept for complete and
    // for failure(); a transfer still in flight on a failed link takes the link's failure.
    bool isDone(std::uint32_t milliseconds);
    void reset();

    bool inFlight() const { return state_.load() == InFlight; }
    // The fill is the writer's, read and changed under its lock only: a fenced store after each
    // packet copied in would wait for the whole copy to reach the cache.
    std::uint64_t fill() const { return fill_.load(std::memory_order_relaxed); }
    void setFill(std::uint64_t fill) { fill_.store(fill, std::memory_order_relaxed); }
    std::uint8_t* data() { return data_.get(); }
    std::uint32_t index() const { return index_; }
    // The failure a poll collected and complete has not yet reported; 0 when none.
    std::int32_t failure() const { return failure_.load(); }

private:
    // Cancels the transfer in flight; memory the host keeps is left to it. Under the lock.
    void cancelTransfer();
    // Waits for the transfer in flight to end, for the completion bound at most (or the calling
    // thread's TransferWaitBound) and no longer once the link has failed or the bound's stop is
    // raised: the transfer's answer, -138 while it has not ended. Under the lock.
    std::int32_t awaitEnd();

    std::atomic<std::int32_t> state_{Idle};
    std::unique_ptr<std::uint8_t[]> data_;
    std::atomic<std::uint64_t> fill_{0};
    std::uint32_t index_;
    std::uint8_t endpoint_;
    std::shared_ptr<AsyncContext> context_;
    std::shared_ptr<LinkFailure> link_;
    std::atomic<std::int32_t> failure_{0};
    std::mutex lock_;
};

} // namespace vx::sys::usb
