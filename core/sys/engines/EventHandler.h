#pragma once
// A callback to run when a waitable is signalled, and what runs such callbacks.

#include "core/sys/threads/IWaitable.h"

#include <functional>

namespace vx::sys {

struct EventHandler {
    std::function<void()> callback;
    // Not owned; it outlives the registration.
    IWaitable* waitable = nullptr;
    // Set by a callback that stopped with work left: the dispatcher then moves the handler
    // behind every other one (and clears the mark), so that a source that is always ready
    // shares the thread instead of winning every wait.
    bool yields = false;
    // Set by a callback whose waitable stays signalled with nothing more to come (its source has
    // failed for good): the dispatcher waits for it no more, so that it cannot win every wait.
    // The owner still removes the handler.
    bool finished = false;
};

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    // The handler stays the caller's; it must stay alive until it has been removed.
    virtual void addHandler(EventHandler* handler) = 0;
    virtual void removeHandler(EventHandler* handler) = 0;
};

} // namespace vx::sys
