#include "core/platform/Reactor.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/threads/WaitableSet.h"

#include <algorithm>

namespace vx::sys {

Reactor::~Reactor() {
    if (!handlers_.empty())
        VX_ASSERT_FAILED("reactor destroyed with handlers registered");
}

void Reactor::addHandler(EventHandler* handler) {
    handlers_.push_back(handler);
}

void Reactor::removeHandler(EventHandler* handler) {
    const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
    if (found != handlers_.end())
        handlers_.erase(found);
}

bool Reactor::waitAndDispatch(std::int32_t timeoutMilliseconds) {
    if (handlers_.empty())
        return false;
    // A callback may change the list; the handlers of this round are the ones waited for. The
    // set keeps one entry per handle, at the place of its last adder, and so does this list.
    std::vector<EventHandler*> round;
    WaitableSet set;
    for (EventHandler* handler : handlers_) {
        const os::Handle handle = handler->waitable->getHandle();
        std::erase_if(round, [handle](const EventHandler* other) {
            return other->waitable->getHandle() == handle;
        });
        round.push_back(handler);
        set.add(*handler->waitable);
    }
    const std::uint32_t timeout =
        timeoutMilliseconds < 0 ? WaitForever
                                : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                                      std::uint64_t(timeoutMilliseconds) * 1000u, WaitForever - 1));
    const std::uint32_t index = set.waitForAny(timeout);
    if (index == WaitableSet::None)
        return false;
    if (index >= round.size()) {
        VX_ASSERT_FAILED("signalled index < handler count");
        return false;
    }
    EventHandler* handler = round[index];
    handler->callback();
    if (handler->finished) {
        // The callback may have removed it.
        removeHandler(handler);
        return true;
    }
    if (handler->yields) {
        handler->yields = false;
        // The callback may have removed it.
        const auto found = std::find(handlers_.begin(), handlers_.end(), handler);
        if (found != handlers_.end())
            std::rotate(found, found + 1, handlers_.end());
    }
    return true;
}

} // namespace vx::sys
