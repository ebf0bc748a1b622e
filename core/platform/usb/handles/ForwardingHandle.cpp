/*
 * Sends every call on to the wrapped handle with its arguments and result unchanged, as a base for
 * decorators that override only what they alter. No method here calls another one of this class,
 * so overriding one leaves the rest as they are. The wrapped handle is not tested for null, so a
 * decorator must be built with a real one.
 */
#include "core/platform/usb/handles/ForwardingHandle.h"

namespace vx::sys::usb {

std::int32_t ForwardingHandle::setConfiguration(std::int32_t configuration) {
    return inner_->setConfiguration(configuration);
}

std::int32_t ForwardingHandle::claimInterface(std::int32_t interfaceNumber) {
    return inner_->claimInterface(interfaceNumber);
}

std::int32_t ForwardingHandle::releaseInterface(std::int32_t interfaceNumber) {
    return inner_->releaseInterface(interfaceNumber);
}

std::int32_t ForwardingHandle::resetPipe(std::uint8_t endpoint) {
    return inner_->resetPipe(endpoint);
}

std::int32_t ForwardingHandle::reservedOperation1() {
    return inner_->reservedOperation1();
}

std::int32_t ForwardingHandle::reservedOperation2() {
    return inner_->reservedOperation2();
}

std::int32_t ForwardingHandle::reservedOperation3() {
    return inner_->reservedOperation3();
}

// The time-out is unsigned here but signed in the bulk calls below; each keeps its type on the way
// through.
std::int32_t ForwardingHandle::controlTransfer(std::uint8_t requestType, std::uint8_t request,
                                               std::uint16_t value, std::uint16_t index, void* data,
                                               std::uint16_t length,
                                               std::uint32_t timeoutMilliseconds) {
    return inner_->controlTransfer(requestType, request, value, index, data, length,
                                   timeoutMilliseconds);
}

std::int32_t ForwardingHandle::abortPipe(std::uint8_t endpoint) {
    return inner_->abortPipe(endpoint);
}

// Goes to the inner handle's own alias, not to abortPipe, so an inner handle that treats the two
// differently still sees which was called.
std::int32_t ForwardingHandle::abortPipeAlias(std::uint8_t endpoint) {
    return inner_->abortPipeAlias(endpoint);
}

// The capture handle overrides this one and calls the inner handle itself, so its writes do not
// pass through here.
std::int32_t ForwardingHandle::writeSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                         std::int32_t timeoutMilliseconds) {
    return inner_->writeSync(endpoint, data, length, timeoutMilliseconds);
}

std::int32_t ForwardingHandle::readSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                        std::int32_t timeoutMilliseconds) {
    return inner_->readSync(endpoint, data, length, timeoutMilliseconds);
}

// Separate from writeSync: a decorator that overrides only the write does not see data sent this
// way.
std::int32_t ForwardingHandle::transferSync(std::uint8_t endpoint, void* data, std::int32_t length,
                                            std::int32_t timeoutMilliseconds) {
    return inner_->transferSync(endpoint, data, length, timeoutMilliseconds);
}

// The context is the inner handle's own, returned unwrapped; a decorator that must observe
// asynchronous transfers has to override this too.
std::shared_ptr<AsyncContext> ForwardingHandle::createAsyncContext(std::int32_t tag,
                                                                   std::uint8_t endpoint) {
    return inner_->createAsyncContext(tag, endpoint);
}

// Must reach the same inner handle that created the contexts, so a decorator overriding one of the
// two has to keep them matched.
std::int32_t ForwardingHandle::waitTransfers(std::int32_t* tag, std::int32_t timeoutMilliseconds) {
    return inner_->waitTransfers(tag, timeoutMilliseconds);
}

// The text and the lifetime of the pointer are the inner handle's; a decorator's own troubles do
// not show up in it.
const char* ForwardingHandle::getLastErrorText() {
    return inner_->getLastErrorText();
}

std::int32_t ForwardingHandle::getDescriptor(std::int32_t index, std::vector<std::uint8_t>& bytes) {
    return inner_->getDescriptor(index, bytes);
}

} // namespace vx::sys::usb
