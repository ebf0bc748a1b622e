/*
 * Turns bulk and control transfers into messages, which pass through send and receive functions
 * that a derived class supplies. A control transfer sends one request and waits for one reply,
 * while each bulk read or write is a single message. Asynchronous contexts add no channel of their
 * own: they call back into the handle's writeSync and readSync.
 */
#include "core/platform/usb/simulators/IpcBackedUsbHandleImpl.h"

#include "core/platform/usb/Results.h"
#include "core/platform/usb/simulators/SimulatorNames.h"
#include "core/sys/assert/Assert.h"

#include <cstring>
#include <stdexcept>

namespace vx::sys::usb {

IpcBackedUsbHandleImpl::IpcBackedUsbHandleImpl(const std::string& loggerName,
                                               std::shared_ptr<Handle> inner)
    : Logger::Logged(loggerName), ForwardingHandle(std::move(inner)) {}

IpcBackedUsbHandleImpl::AsyncContext::AsyncContext(IpcBackedUsbHandleImpl& handle,
                                                   std::uint8_t endpoint)
    : handle_(handle), endpoint_(endpoint) {}

// Returns 0 even when an OUT write fails; the write's result, such as -5, is kept for wait(). For
// IN only the pointer is stored, so the buffer must stay valid until the wait.
std::int32_t IpcBackedUsbHandleImpl::AsyncContext::submit(void* data, std::uint32_t length) {
    if (isInEndpoint(endpoint_)) {
        buffer_ = data;
        length_ = length;
    } else {
        result_ = handle_.writeSync(endpoint_, data, static_cast<std::int32_t>(length), 1000);
    }
    return 0;
}

std::int32_t IpcBackedUsbHandleImpl::AsyncContext::wait(std::int32_t timeoutMilliseconds) {
    if (!isInEndpoint(endpoint_))
        return result_;
    const std::int32_t read = handle_.readSync(
        endpoint_, buffer_, static_cast<std::int32_t>(length_), timeoutMilliseconds);
    // readSync gives 0 when no message came, so an empty read is reported as a time-out.
    return read == 0 ? ResultTimedOut : read;
}

// Null for OUT, where the transfer is over by the time submit returns. IN contexts of one handle
// share its bulk waitable.
IWaitable* IpcBackedUsbHandleImpl::AsyncContext::getWaitable() {
    return isInEndpoint(endpoint_) ? handle_.bulkInWaitable() : nullptr;
}

std::int32_t IpcBackedUsbHandleImpl::controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                                     std::uint16_t value, std::uint16_t index,
                                                     void* data, std::uint16_t length,
                                                     std::uint32_t timeoutMilliseconds) {
    const Message requestMessage =
        controlRequestMessage(requestType, request, value, index, data, length);
    // Sent with a time-out of 0; the caller's time-out applies to the reply alone.
    if (!sendControl(requestMessage, 0))
        return ResultFailed;
    const Message reply = receiveControl(static_cast<std::int32_t>(timeoutMilliseconds));
    // Empty means that no reply came, so it is told apart from a malformed reply of 1 to 3 bytes.
    if (reply.empty())
        return ResultTimedOut;
    if (reply.size() < 4) {
        VX_ASSERT_FAILED("a control reply holds its count");
        return ResultFailed;
    }
    std::int32_t count = 0;
    std::memcpy(&count, reply.data(), 4);
    // A count of 18 needs a reply of exactly 22 bytes and a length of at least 18. The sign is
    // tested first, because the cast would turn a negative count into a huge size.
    if (count < 0 || reply.size() != 4 + static_cast<std::size_t>(count) || count > length) {
        VX_ASSERT_FAILED("a control reply is its count and that many bytes, within the request");
        return ResultFailed;
    }
    if (count != 0 && data != nullptr)
        std::memcpy(data, reply.data() + 4, static_cast<std::size_t>(count));
    return count;
}

std::int32_t IpcBackedUsbHandleImpl::abortPipe(std::uint8_t endpoint) {
    // The result is ignored, so the wrapped pipe is aborted even when the simulator does not
    // answer.
    controlTransfer(2, 1, 0, endpoint, nullptr, 0, 1000);
    return inner_->abortPipe(endpoint);
}

std::int32_t IpcBackedUsbHandleImpl::writeSync(std::uint8_t, void* data, std::int32_t length,
                                               std::int32_t timeoutMilliseconds) {
    // A negative length would put the end of the range below before its start. Zero passes and
    // sends an empty message.
    if (length < 0)
        return ResultInvalidArgument;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    const Message message(bytes, bytes + length);
    return sendBulk(message, static_cast<std::uint32_t>(timeoutMilliseconds)) ? length : -5;
}

std::int32_t IpcBackedUsbHandleImpl::readSync(std::uint8_t, void* data, std::int32_t length,
                                              std::int32_t timeoutMilliseconds) {
    const Message message = receiveBulk(timeoutMilliseconds);
    // The message has already been received here, so it is dropped when this throws. A negative
    // length takes the same path.
    if (length < 0 || message.size() > static_cast<std::size_t>(length))
        throw std::runtime_error("Insufficient space for returned data");
    if (!message.empty())
        std::memcpy(data, message.data(), message.size());
    return static_cast<std::int32_t>(message.size());
}

std::shared_ptr<usb::AsyncContext>
IpcBackedUsbHandleImpl::createAsyncContext(std::int32_t, std::uint8_t endpoint) {
    // The context keeps a plain reference to this handle, which must therefore outlive it.
    return std::make_shared<AsyncContext>(*this, endpoint);
}

} // namespace vx::sys::usb
