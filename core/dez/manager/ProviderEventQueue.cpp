/*
 * Passes provider events between two threads in arrival order. Both ends change the deque and the
 * flag under one lock, so the flag cannot drop while an event is still queued.
 */
#include "core/dez/manager/ProviderEventQueue.h"

namespace vx::dez::connectionManager {

void ProviderEventQueue::handle(const sys::EventTemplate<ViewerProviderEvent>::Source*,
                                const ViewerProviderEvent& event) {
    sys::ScopedLock lock(lock_);
    events_.push_back(event);
    notEmpty_.raise();
}

bool ProviderEventQueue::take(ViewerProviderEvent& event) {
    sys::ScopedLock lock(lock_);
    if (events_.empty())
        return false;
    event = std::move(events_.front());
    events_.pop_front();
    if (events_.empty())
        notEmpty_.lower();
    return true;
}

} // namespace vx::dez::connectionManager
