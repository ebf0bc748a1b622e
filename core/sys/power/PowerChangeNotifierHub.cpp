/*
 * Keeps the list of upstream sources the hub is subscribed to, changing list and subscription
 * together under upstreamLock_, so that the destructor can leave those that remain.
 */
#include "core/sys/power/PowerChangeNotifierHub.h"

#include <algorithm>

namespace vx::sys {

PowerChangeNotifierHub::PowerChangeNotifierHub() : Logged("PowerChangeNotifierHub") {}

PowerChangeNotifierHub::~PowerChangeNotifierHub() {
    ScopedLock lock(upstreamLock_);
    while (!upstream_.empty()) {
        unsubscribe(upstream_.front());
        upstream_.pop_front();
    }
}

void PowerChangeNotifierHub::listenTo(Source* upstream) {
    if (upstream == nullptr)
        return;
    ScopedLock lock(upstreamLock_);
    upstream_.push_back(upstream);
    subscribe(upstream);
}

void PowerChangeNotifierHub::stopListening(Source* upstream) {
    ScopedLock lock(upstreamLock_);
    const auto found = std::find(upstream_.begin(), upstream_.end(), upstream);
    // A source that listenTo did not record is ignored, so unsubscribe is not called for it.
    if (found == upstream_.end())
        return;
    upstream_.erase(found);
    unsubscribe(upstream);
}

} // namespace vx::sys
