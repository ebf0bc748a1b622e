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

    // A wait of this process starts (+1) or ends (-1) watching the object, before it first reads
    // the object's state and after it last polls; an object may leave its descriptor unwoken
    // while no wait watches it. A counted wait reads the state of each object it polls, through
    // acquireWithoutPoll or wakeIfSignalled, before it polls.
    virtual void countWaiter(int change) { static_cast<void>(change); }
    // For a wait about to poll an object whose state it has not read: makes the descriptor
    // readable when the object is signalled.
    virtual void wakeIfSignalled() {}
};

} // namespace vx::os::linux_backend
