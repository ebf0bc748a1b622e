#pragma once
// Events: kernel objects that are raised (set) and lowered (reset) and that waits (os/Wait.h)
// watch. A named event is one object for every process that creates or opens that name.

#include "os/Handle.h"

#include <memory>
#include <string>

namespace vx::os {

// CreateEventA with default security. A manual-reset event stays set until reset and releases
// every waiter; an automatic one releases one waiter and resets itself. An empty name makes an
// event of this process only. When the name exists already, the existing event is opened (its
// reset mode and state are kept; the arguments are ignored) and lastError() is 183, else 0.
// Null on failure, with lastError().
Handle createEvent(bool manualReset, bool initiallySet, const std::string& name);

// SetEvent and ResetEvent: false on failure, with lastError() (6 for a handle that is no event).
bool setEvent(Handle event);
bool resetEvent(Handle event);

// One event's own switch, for an owner that raises and lowers it often: set and reset reach the
// event without finding it by its handle each time, which costs far more than the change itself
// where the backend keeps a process-wide handle table. Every process and handle of the event
// sees the changes as from setEvent and resetEvent. The handle must stay open while the switch
// lives.
class EventSwitch {
public:
    virtual ~EventSwitch() = default;
    // As setEvent and resetEvent.
    virtual bool set() = 0;
    virtual bool reset() = 0;
};

// The switch of an open event; that of any other handle fails every change, with lastError() 6.
std::unique_ptr<EventSwitch> makeEventSwitch(Handle event);

} // namespace vx::os
