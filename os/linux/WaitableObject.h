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

    enum class Signal { Taken, Absent, Unknown };
    // Asked before any poll: an object whose own state tells whether it is signalled answers
    // Taken (taking the signal as tryAcquire does) or Absent, so that a wait on a signalled
    // object makes no system call; Unknown when only poll can tell.
    virtual Signal acquireWithoutPoll() { return Signal::Unknown; }
};

} // namespace vx::os::linux_backend
