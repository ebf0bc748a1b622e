/*
 * Counts the slots taken and queues refused viewers without duplicates. The two are independent:
 * taking a viewer off the queue reserves no slot, so the caller must still check and acquire one.
 */
#include "core/viewer/limiter/NazoViewerLimiter.h"

#include <algorithm>

namespace vx::viewer::nazo {

void NazoViewerLimiter::acquireSlot() {
    if (count_ < limit_)
        ++count_;
}

void NazoViewerLimiter::releaseSlot() {
    if (count_ > 0)
        --count_;
}

void NazoViewerLimiter::addWaiting(INazoViewer* viewer) {
    if (viewer == nullptr || std::find(waiting_.begin(), waiting_.end(), viewer) != waiting_.end())
        return;
    waiting_.push_back(viewer);
}

// The queue holds bare pointers, so a viewer must be removed before it is deleted.
void NazoViewerLimiter::removeWaiting(INazoViewer* viewer) {
    const auto found = std::find(waiting_.begin(), waiting_.end(), viewer);
    if (found != waiting_.end())
        waiting_.erase(found);
}

INazoViewer* NazoViewerLimiter::takeNextWaiting() {
    if (waiting_.empty())
        return nullptr;
    INazoViewer* next = waiting_.front();
    waiting_.pop_front();
    return next;
}

} // namespace vx::viewer::nazo
