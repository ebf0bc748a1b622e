/*
 * Connects the handle interface to a LoopbackDevice by direct calls on the caller's thread.
 * Synchronous calls go straight to the device's read and write; asynchronous ones go through a
 * context that the factory makes, which writes on submit and reads on wait. Handle and contexts
 * each keep a plain reference to the device, so it must outlive both.
 */
#include "core/platform/usb/simulators/LoopbackHandle.h"

#include "core/platform/usb/Results.h"
#include "core/sys/assert/Assert.h"

namespace vx::sys::usb {

std::shared_ptr<AsyncContext> DefaultAsyncContextFatory::create(LoopbackDevice& device,
                                                                std::uint8_t endpoint) {
    return std::make_shared<LoopbackAsyncContext>(device, endpoint);
}

LoopbackAsyncContext::LoopbackAsyncContext(LoopbackDevice& device, std::uint8_t endpoint)
    : device_(device), endpoint_(endpoint) {}

std::int32_t LoopbackAsyncContext::submit(void* data, std::uint32_t length) {
    // Nothing reaches the device yet for IN; the buffer must stay valid until wait() fills it.
    if (isInEndpoint(endpoint_)) {
        buffer_ = data;
        length_ = length;
        return 0;
    }
    result_ = device_.write(endpoint_, data, length);
    // A positive count is reported as 0 here and in full by wait(): a write of 512 gives 0, then
    // 512. A negative status comes back from both.
    return result_ > 0 ? 0 : result_;
}

// The time-out is unused: an OUT result is already known, and an IN read takes as long as the
// device's read does.
std::int32_t LoopbackAsyncContext::wait(std::int32_t) {
    if (!isInEndpoint(endpoint_))
        return result_;
    return device_.read(endpoint_, buffer_, length_);
}

// Null for OUT, since the write has finished within submit and leaves nothing to wait for.
IWaitable* LoopbackAsyncContext::getWaitable() {
    return isInEndpoint(endpoint_) ? device_.getWaitable() : nullptr;
}

LoopbackHandle::LoopbackHandle(LoopbackDevice& device)
    : device_(device), contextFactory_(std::make_unique<DefaultAsyncContextFatory>()) {}

std::int32_t LoopbackHandle::controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                             std::uint16_t value, std::uint16_t index, void* data,
                                             std::uint16_t length,
                                             std::uint32_t timeoutMilliseconds) {
    return device_.controlTransfer(requestType, request, value, index, data, length,
                                   timeoutMilliseconds);
}

std::int32_t LoopbackHandle::writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                       std::int32_t) {
    if (isInEndpoint(endpoint))
        VX_ASSERT_FAILED("a loopback write goes to an OUT endpoint");
    // Checked before the cast, which would hand the device 4294967295 for a length of -1.
    if (length < 0)
        return ResultInvalidArgument;
    return device_.write(endpoint, data, static_cast<std::uint32_t>(length));
}

std::int32_t LoopbackHandle::readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                      std::int32_t) {
    if (!isInEndpoint(endpoint))
        VX_ASSERT_FAILED("a loopback read comes from an IN endpoint");
    if (length < 0)
        return ResultInvalidArgument;
    return device_.read(endpoint, data, static_cast<std::uint32_t>(length));
}

std::shared_ptr<AsyncContext> LoopbackHandle::createAsyncContext(std::int32_t,
                                                                 std::uint8_t endpoint) {
    // The context gets the device, not this handle, so it can still be used after the handle is
    // gone.
    return contextFactory_->create(device_, endpoint);
}

} // namespace vx::sys::usb
