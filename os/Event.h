#pragma once
// Events: kernel objects that are raised (set) and lowered (reset) and that waits (os/Wait.h)
// watch. A named event is one object for every process that creates or opens that name.

#include "os/Handle.h"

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

} // namespace vx::os
