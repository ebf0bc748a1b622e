#pragma once
// Kernel objects of the Linux backend that waits can watch. Each one has a descriptor that poll
// reports readable when the object may be signalled, so that events, threads, sockets and pipes
// of a process wait together.

#include "os/linux/HandleTable.h"

namespace vx::os::linux_backend {

class WaitableObject : public KernelObject {
public:
    // Readable (POLLIN) whenever the object is signalled; it may also be readable when it is not.
    virtual int pollDescriptor() const = 0;
    // Called after poll found the descriptor readable: true when the object is signalled, and
    // then takes the signal where the object resets itself (automatic events).
    virtual bool tryAcquire() = 0;
};

} // namespace vx::os::linux_backend
