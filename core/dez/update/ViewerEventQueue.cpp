/*
 * Passes viewer events to the reader through a bounded deque and a map with one slot per source,
 * both touched only under lock_.
 */
#include "core/dez/update/ViewerEventQueue.h"

#include <algorithm>

namespace vx::dez::update {

void ViewerEventQueue::handle(const Source* source, const canvasViewer::Event& event) {
    {
        sys::ScopedLock lock(lock_);
        if (queue_.size() < Capacity)
            queue_.push_back(Entry{source, event});
        else if (event.endsFrame())
            reserve_[source] = event;
        else
            return;
    }
    // Raised once the lock is released, so a woken reader does not run into this thread's hold on
    // it. A dropped event returns earlier and wakes nobody.
    arrived_.raise();
}

bool ViewerEventQueue::take(Entry& entry) {
    sys::ScopedLock lock(lock_);
    if (!queue_.empty()) {
        entry = queue_.front();
        queue_.pop_front();
        return true;
    }
    // Reached only with the queue drained. Reserve entries leave in the map's key order, not by
    // arrival.
    if (!reserve_.empty()) {
        entry = Entry{reserve_.begin()->first, reserve_.begin()->second};
        reserve_.erase(reserve_.begin());
        return true;
    }
    return false;
}

bool ViewerEventQueue::isEmpty() const {
    sys::ScopedLock lock(lock_);
    return queue_.empty() && reserve_.empty();
}

void ViewerEventQueue::forget(const Source* source) {
    sys::ScopedLock lock(lock_);
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [source](const Entry& e) { return e.source == source; }),
                 queue_.end());
    reserve_.erase(source);
}

} // namespace vx::dez::update
