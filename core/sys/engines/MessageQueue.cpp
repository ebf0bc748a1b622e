/*
 * Gathers sent bytes under a lock and hands them over in one batch.
 */
#include "core/sys/engines/MessageQueue.h"

namespace vx::sys {

void MessageQueue::send(std::uint32_t message) {
    ScopedLock lock(lock_);
    // A message of 0x1FF is queued as 0xFF.
    messages_.push_back(static_cast<std::uint8_t>(message & 0xFF));
    posted_.raise();
}

std::vector<std::uint8_t> MessageQueue::receiveAll() {
    ScopedLock lock(lock_);
    // The flag is not lowered here, so a later wait can succeed with nothing queued.
    std::vector<std::uint8_t> all(messages_.begin(), messages_.end());
    messages_.clear();
    return all;
}

std::unique_ptr<MessageQueue> createMessageQueue() {
    return std::make_unique<MessageQueue>();
}

} // namespace vx::sys
