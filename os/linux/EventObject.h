#pragma once
// The events of the Linux backend. An event of one process keeps its state in an eventfd counter;
// a named event keeps it in shared memory, with an eventfd of each process as its doorbell.

#include "os/linux/WaitableObject.h"

#include <memory>
#include <string>

namespace vx::os::linux_backend {

class EventObject : public WaitableObject {
public:
    virtual bool set() = 0;
    virtual bool reset() = 0;
};

// Null with lastError() on failure.
std::shared_ptr<EventObject> makeLocalEvent(bool manualReset, bool initiallySet);

// The process's object for that name, created or opened; existed tells which. Null with
// lastError() on failure.
std::shared_ptr<EventObject> openSharedEvent(bool manualReset, bool initiallySet,
                                             const std::string& name, bool& existed);

} // namespace vx::os::linux_backend
