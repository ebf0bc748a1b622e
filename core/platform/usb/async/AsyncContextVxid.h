#pragma once
// An asynchronous transfer over the host's submit, cancel and completion services. The host
// owns the completion record, the event it names and the transfer's buffer from a submission it
// accepted until it signals that event, also after the device has left: the context never
// releases or reuses them before that. Cancel and destruction wait for the host to give them
// back, within a bound; a record the host keeps past it stays the host's for good.

#include "core/platform/usb/HostInterface.h"
#include "core/platform/usb/async/AsyncContext.h"
#include "core/sys/threads/Flag.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vx::sys::usb {

class AsyncContextVxid : public AsyncContext {
public:
    // How long cancel and destruction wait for the host to give back a record.
    static constexpr std::uint32_t HostReturnLimitMilliseconds = 5000;

    // The pipe may be null (the host had none for the endpoint); submissions then fail with -22.
    AsyncContextVxid(void* pipe, const _MUXCOREDDI_USB* hostTable, std::int32_t tag,
                     std::uint8_t endpoint,
                     std::uint32_t hostReturnLimitMilliseconds = HostReturnLimitMilliseconds);
    ~AsyncContextVxid() override;

    std::int32_t submit(void* data, std::uint32_t length) override;
    // Idle and usable: nothing to cancel, nothing is sent. After the device left the host is not
    // asked, but a transfer it still holds is waited for all the same (-1). -138 when the host
    // kept the transfer past the bound: its buffer is then the host's for good, and the context
    // is unusable.
    std::int32_t cancel() override;
    // After the device left, a transfer the host still holds is waited for like any other and
    // answers the host's status.
    std::int32_t wait(std::int32_t timeoutMilliseconds) override;
    IWaitable* getWaitable() override { return &record_->flag; }

    // The device has left: the context becomes unusable for good. A transfer the host still
    // holds stays in flight until the host ends it. Any thread.
    std::int32_t reset();

    std::int32_t tag() const { return tag_; }
    std::uint8_t endpoint() const { return endpoint_; }
    // Submitted and not yet collected or cancelled; read by other threads without the owner.
    bool inFlight() const { return busy_.load(std::memory_order_acquire); }

private:
    // The tests' view of the completion record the host writes.
    friend struct AsyncContextVxidTestAccess;

    // What the host writes and signals while it owns a transfer.
    struct HostRecord {
        HostRecord();
        Flag flag;
        TransferCompletion completion;
    };

    // Waits until the host has signalled the record's event; true when it did. False: the host
    // keeps the record, and the context is unusable.
    bool awaitHost();
    // Collects the ended transfer under the lock: its status or its bytes.
    std::int32_t collect();

    std::unique_ptr<HostRecord> record_;
    void* pipe_;
    const _MUXCOREDDI_USB* hostTable_;
    std::int32_t tag_;
    std::uint8_t endpoint_;
    std::uint32_t hostReturnLimit_;
    // Orders the owner's submit and collection with the removal thread's reset.
    std::mutex lock_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> usable_{true};
    // The host accepted a submission and has not signalled its end yet.
    std::atomic<bool> hostOwned_{false};
    // The host kept a record past the bound: it is never freed.
    bool keptByHost_ = false;
};

} // namespace vx::sys::usb
