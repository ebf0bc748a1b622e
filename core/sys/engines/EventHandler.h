#pragma once
// A callback to run when a waitable is signalled, and what runs such callbacks.

#include "core/sys/threads/IWaitable.h"

#include <functional>

namespace vx::sys {

struct EventHandler {
    std::function<void()> callback;
    // Not owned; it outlives the registration.
    IWaitable* waitable = nullptr;
};

class IEventDispatcher {
public:
    virtual ~IEventDispatcher() = default;
    // The handler stays the caller's; it must stay alive until it has been removed.
    virtual void addHandler(EventHandler* handler) = 0;
    virtual void removeHandler(EventHandler* handler) = 0;
};

} // namespace vx::sys
