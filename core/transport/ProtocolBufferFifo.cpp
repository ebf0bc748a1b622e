/*
 * Lends out preallocated buffers from a stack of free pointers guarded by one mutex. Taking pops
 * and resets a buffer and wraps it in a shared pointer whose deleter pushes it back and wakes one
 * waiter, so no buffer is freed before the pool itself is.
 */
#include "core/transport/ProtocolBufferFifo.h"

#include "core/sys/assert/Assert.h"

namespace vx::nazo::vx3::transport {

ProtocolBufferFifo::ProtocolBufferFifo() {
    for (auto& buffer : buffers_) {
        buffer = std::make_unique<ProtocolBuffer>(BufferCapacity, BufferSegmentLimit);
        free_[freeCount_++] = buffer.get();
    }
}

ProtocolBufferFifo::~ProtocolBufferFifo() {
    if (freeCount_ != BufferCount)
        VX_ASSERT_FAILED("every buffer is back before its pool goes");
}

ProtocolBufferPtr ProtocolBufferFifo::acquire() {
    std::unique_lock lock(lock_);
    returned_.wait(lock, [this] { return freeCount_ > 0; });
    return takeLast();
}

ProtocolBufferPtr ProtocolBufferFifo::tryAcquire() {
    std::lock_guard lock(lock_);
    if (freeCount_ == 0)
        return nullptr;
    return takeLast();
}

ProtocolBufferPtr ProtocolBufferFifo::takeLast() {
    ProtocolBuffer* buffer = free_[--freeCount_];
    buffer->reset();
    // The deleter captures this pool, so the pool has to outlive the pointers it hands out.
    return ProtocolBufferPtr(buffer, [this](ProtocolBuffer* back) { release(back); });
}

void ProtocolBufferFifo::release(ProtocolBuffer* buffer) {
    {
        std::lock_guard lock(lock_);
        free_[freeCount_++] = buffer;
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    returned_.notify_one();
}

} // namespace vx::nazo::vx3::transport
