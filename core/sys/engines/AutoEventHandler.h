#pragma once
// A handler registered with a dispatcher for the lifetime of this object.

#include "core/sys/engines/EventHandler.h"

namespace vx::sys {

class AutoEventHandler : public EventHandler {
public:
    // A null dispatcher is an assertion failure; nothing is registered then.
    AutoEventHandler(IEventDispatcher* dispatcher, std::function<void()> callback,
                     IWaitable* waitable);
    // When it returns, the dispatcher calls the callback no more.
    virtual ~AutoEventHandler();
    AutoEventHandler(const AutoEventHandler&) = delete;
    AutoEventHandler& operator=(const AutoEventHandler&) = delete;

private:
    IEventDispatcher* dispatcher_;
};

} // namespace vx::sys
