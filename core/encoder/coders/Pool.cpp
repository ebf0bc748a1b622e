/*
 * Lends byte buffers through shared pointers whose deleter puts them back, size and contents kept,
 * on a locked free list.
 */
#include "core/encoder/coders/Pool.h"

namespace vx::nazo::vx3::encoder {

std::shared_ptr<Pool::Buffer> Pool::acquire() {
    std::unique_ptr<Buffer> buffer;
    {
        sys::ScopedLock guard(lock_);
        if (!free_.empty()) {
            buffer = std::move(free_.front());
            free_.pop_front();
        }
    }
    // Made outside the lock, so an allocation does not hold up other threads.
    if (!buffer)
        buffer = std::make_unique<Buffer>();
    return std::shared_ptr<Buffer>(buffer.release(), [this](Buffer* back) { giveBack(back); });
}

void Pool::giveBack(Buffer* buffer) {
    std::unique_ptr<Buffer> owned(buffer);
    sys::ScopedLock guard(lock_);
    free_.push_front(std::move(owned));
}

} // namespace vx::nazo::vx3::encoder
