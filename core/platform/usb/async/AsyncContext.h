#pragma once
// One asynchronous transfer on one endpoint, reused transfer after transfer. Driven by one thread
// at a time: submit, wait and cancel of one context are not safe against each other.

#include "core/sys/threads/IWaitable.h"

#include <cstdint>

namespace vx::sys::usb {

class AsyncContext {
public:
    AsyncContext() = default;
    AsyncContext(const AsyncContext&) = delete;
    AsyncContext& operator=(const AsyncContext&) = delete;
    virtual ~AsyncContext() = default;

    // Starts a transfer of the buffer, which must stay valid until the transfer is collected.
    // -1 while a transfer is still in flight, -2 once the device has left; otherwise the
    // implementation's answer, non-negative when the transfer started. The context is in flight
    // from here on, also when the start was refused; then only cancel makes it idle.
    virtual std::int32_t submit(void* data, std::uint32_t length) = 0;
    // Cancels the transfer in flight and leaves the context idle; -1 once the device has left.
    virtual std::int32_t cancel() = 0;
    // Collects the transfer: 0 at once when nothing is in flight; the bytes moved; the failed
    // transfer's negative status; -138 when it did not end in time (it stays in flight); -1
    // when the wait failed.
    virtual std::int32_t wait(std::int32_t timeoutMilliseconds) = 0;
    // Raised when the transfer ends, lowered by submit; may be null for contexts that complete
    // at once.
    virtual IWaitable* getWaitable() = 0;
};

} // namespace vx::sys::usb
