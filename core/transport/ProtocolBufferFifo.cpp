#include "core/transport/ProtocolBufferFifo.h"

#include "core/sys/threads/IWaitable.h"

namespace vx::nazo::vx3::transport {

ProtocolBufferFifo::ProtocolBufferFifo() {
    while (!isFull())
        Add(new ProtocolBuffer(BufferCapacity, BufferSegmentLimit));
}

ProtocolBufferFifo::~ProtocolBufferFifo() {
    while (!isEmpty()) {
        delete getFirst();
        Remove();
    }
}

ProtocolBufferPtr ProtocolBufferFifo::acquire() {
    sys::ScopedLock lock(acquireLock_);
    while (isEmpty())
        getNotEmptyWaitable().wait(sys::WaitForever);
    return takeFirst();
}

ProtocolBufferPtr ProtocolBufferFifo::tryAcquire() {
    sys::ScopedLock lock(acquireLock_);
    if (isEmpty())
        return nullptr;
    return takeFirst();
}

ProtocolBufferPtr ProtocolBufferFifo::takeFirst() {
    ProtocolBuffer* buffer = getFirst();
    Remove();
    buffer->reset();
    return ProtocolBufferPtr(buffer, [this](ProtocolBuffer* back) { release(back); });
}

void ProtocolBufferFifo::release(ProtocolBuffer* buffer) {
    sys::ScopedLock lock(releaseLock_);
    Add(buffer);
}

} // namespace vx::nazo::vx3::transport
