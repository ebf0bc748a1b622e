#pragma once
// An asynchronous transfer over the host's submit, cancel and completion services. The host
// owns the completion record and the transfer's buffer from a submission it accepted until it
// signals the record's event; the context never releases or reuses them before that: cancel and
// destruction wait for the host to give them back.

#include "core/platform/usb/AsyncContext.h"
#include "core/platform/usb/HostInterface.h"
#include "core/sys/threads/Flag.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace vx::sys::usb {

class AsyncContextVxid : public AsyncContext {
public:
    // The pipe may be null (the host had none for the endpoint); submissions then fail with -22.
    AsyncContextVxid(void* pipe, const _MUXCOREDDI_USB* hostTable, std::int32_t tag,
                     std::uint8_t endpoint);
    ~AsyncContextVxid() override;

    std::int32_t submit(void* data, std::uint32_t length) override;
    // Idle and usable: nothing to cancel, nothing is sent.
    std::int32_t cancel() override;
    std::int32_t wait(std::int32_t timeoutMilliseconds) override;
    IWaitable* getWaitable() override { return &flag_; }

    // The device has left: the context becomes unusable for good. A record the host still owns
    // is left alone until the host gives it back.
    std::int32_t reset();

    std::int32_t tag() const { return tag_; }
    std::uint8_t endpoint() const { return endpoint_; }
    // Submitted and not yet collected or cancelled; read by other threads without the owner.
    bool inFlight() const { return busy_.load(std::memory_order_acquire); }
    const TransferCompletion& completion() const { return *completion_; }

    // How long cancel and destruction wait for the host to give back a record, in all.
    static constexpr std::uint32_t HostReturnLimitMilliseconds = 30000;

private:
    // Waits until the host has signalled the record's event; true when it did. A host that never
    // does keeps the record: it is then never freed (logged), so that the host's late write
    // lands in memory that is still the record.
    bool awaitHost();

    Flag flag_;
    void* pipe_;
    const _MUXCOREDDI_USB* hostTable_;
    std::unique_ptr<TransferCompletion> completion_;
    std::int32_t tag_;
    std::uint8_t endpoint_;
    std::atomic<bool> busy_{false};
    std::atomic<bool> usable_{true};
    // The host accepted a submission and has not signalled its end yet.
    bool hostOwned_ = false;
};

} // namespace vx::sys::usb
