#pragma once
// Waits for any of the registered handlers' waitables and runs the callback of the one that was
// signalled. Used by the one thread that owns it; it takes no lock.

#include "core/sys/engines/EventHandler.h"

#include <cstdint>
#include <vector>

namespace vx::sys {

class Reactor : public IEventDispatcher {
public:
    Reactor() = default;
    Reactor(const Reactor&) = delete;
    Reactor& operator=(const Reactor&) = delete;
    // Handlers still registered are an assertion failure; they are forgotten.
    ~Reactor() override;

    // Appends the handler; the same one may be added twice.
    void addHandler(EventHandler* handler) override;
    // Removes the first entry of the handler; one that is not registered is ignored.
    void removeHandler(EventHandler* handler) override;

    // Waits (milliseconds, -1 for ever) and runs the callback of the earliest registered handler
    // whose waitable is signalled, on the calling thread; false on time-out and at once when no
    // handler is registered. A callback may add or remove handlers: that counts from the next
    // wait. A handler whose callback set its yields mark goes behind every other one; one whose
    // callback set its finished mark is removed (removing it again is harmless). More than 64
    // handlers make the wait fail with SystemErrorCodeException.
    bool waitAndDispatch(std::int32_t timeoutMilliseconds);

    std::size_t size() const { return handlers_.size(); }

private:
    std::vector<EventHandler*> handlers_;
};

} // namespace vx::sys
