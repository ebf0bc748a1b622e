#pragma once
// A handle that carries a device's bulk and control transfers to a device simulator over
// channels of its own, while every other operation reaches the handle it wraps. Adds no lock.

#include "core/platform/usb/handles/ForwardingHandle.h"
#include "core/platform/usb/simulators/SimulatorChannels.h"
#include "core/sys/logger/Logged.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace vx::sys::usb {

class IpcBackedUsbHandleImpl : public Logger::Logged, public ForwardingHandle {
public:
    class AsyncContext : public usb::AsyncContext {
    public:
        AsyncContext(IpcBackedUsbHandleImpl& handle, std::uint8_t endpoint);
        // An OUT transfer is written at once; an IN one is read when waited for.
        std::int32_t submit(void* data, std::uint32_t length) override;
        std::int32_t cancel() override { return 0; }
        // IN: the bytes read, or -138 when nothing came in time.
        std::int32_t wait(std::int32_t timeoutMilliseconds) override;
        IWaitable* getWaitable() override;

    private:
        IpcBackedUsbHandleImpl& handle_;
        std::uint8_t endpoint_;
        void* buffer_ = nullptr;
        std::uint32_t length_ = 0;
        std::int32_t result_ = 0;
    };

    // -1 when the request cannot be sent, -138 when no reply came in time; a malformed reply is
    // reported and gives -1, and nothing is copied past the reply or the caller's length.
    std::int32_t controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                 std::uint16_t value, std::uint16_t index, void* data,
                                 std::uint16_t length, std::uint32_t timeoutMilliseconds) override;
    // Sends CLEAR_FEATURE(ENDPOINT_HALT) to the simulator first, then aborts the wrapped pipe.
    std::int32_t abortPipe(std::uint8_t endpoint) override;
    // The length when the message went, else -5.
    std::int32_t writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                           std::int32_t timeoutMilliseconds) override;
    // The message's size (0 when none came); a message longer than the buffer throws
    // std::runtime_error "Insufficient space for returned data".
    std::int32_t readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                          std::int32_t timeoutMilliseconds) override;
    std::shared_ptr<usb::AsyncContext> createAsyncContext(std::int32_t tag,
                                                          std::uint8_t endpoint) override;

    virtual bool sendControl(const Message& message, std::uint32_t timeoutMilliseconds) = 0;
    virtual bool sendBulk(const Message& message, std::uint32_t timeoutMilliseconds) = 0;
    virtual Message receiveControl(std::int32_t timeoutMilliseconds) = 0;
    virtual Message receiveBulk(std::int32_t timeoutMilliseconds) = 0;
    virtual IWaitable* bulkInWaitable() = 0;

protected:
    IpcBackedUsbHandleImpl(const std::string& loggerName, std::shared_ptr<Handle> inner);

    // Tries the read until it gives a message, sleeping 1, 2, 4, ... ms between tries, each
    // sleep cut to the time left; empty when the time is used up.
    template <class Read> static Message retryRead(std::int32_t timeoutMilliseconds, Read read);
};

template <class Read>
Message IpcBackedUsbHandleImpl::retryRead(std::int32_t timeoutMilliseconds, Read read) {
    std::int32_t left = timeoutMilliseconds;
    std::int32_t delay = 1;
    while (true) {
        Message message = read();
        if (!message.empty() || left <= 0)
            return message;
        const std::int32_t sleep = std::min(delay, left);
        std::this_thread::sleep_for(std::chrono::milliseconds(sleep));
        left -= sleep;
        delay = delay < (1 << 20) ? delay * 2 : delay;
    }
}

} // namespace vx::sys::usb
