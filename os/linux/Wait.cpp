/*
 * Waits on up to MaximumWaitObjects handles at once through one poll over their descriptors. A
 * wait resolves the handles to shared objects, counts itself as a waiter on them, and asks them in
 * index order for a signal that needs no system call. Only if that settles nothing does it loop on
 * poll, until an object is acquired or the deadline passes. The counting must come before the
 * first look at any state, because an object may leave its descriptor unwoken while no wait
 * watches it.
 */
#include "os/Wait.h"

#include "os/Error.h"
#include "os/common/WaitTrace.h"
#include "os/linux/ErrnoError.h"
#include "os/linux/EventObject.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <vector>

namespace vx::os {

std::uint32_t waitForSingleObject(Handle object, std::uint32_t milliseconds) {
    const std::uint32_t result = waitForMultipleObjects(1, &object, milliseconds);
    return result == WaitObject0 || result == WaitTimeout || result == WaitFailed ? result
                                                                                  : WaitFailed;
}

std::uint32_t waitForMultipleObjects(std::uint32_t count, const Handle* objects,
                                     std::uint32_t milliseconds) {
    common::recordWaitMilliseconds(milliseconds);
    if (count == 0 || count > MaximumWaitObjects) {
        setLastError(ErrorInvalidParameter);
        return WaitFailed;
    }
    // These shared pointers keep the objects alive until the wait returns, even if another thread
    // closes a handle meanwhile.
    std::shared_ptr<linux_backend::WaitableObject> waitables[MaximumWaitObjects];
    pollfd descriptors[MaximumWaitObjects];
    for (std::uint32_t i = 0; i < count; ++i) {
        waitables[i] = linux_backend::lookupHandleAs<linux_backend::WaitableObject>(objects[i]);
        if (!waitables[i]) {
            setLastError(ErrorInvalidHandle);
            return WaitFailed;
        }
        descriptors[i] = pollfd{waitables[i]->pollDescriptor(), POLLIN, 0};
    }
    // Takes the waiter counts back on whichever return ends the wait. It is declared after the
    // pointer array, so it is destroyed first, while the pointers still hold.
    struct Watching {
        std::shared_ptr<linux_backend::WaitableObject>* waitables;
        std::uint32_t count;
        ~Watching() {
            for (std::uint32_t i = 0; i < count; ++i)
                waitables[i]->countWaiter(-1);
        }
    } watching{waitables, count};
    for (std::uint32_t i = 0; i < count; ++i)
        waitables[i]->countWaiter(1);
    // Objects that know their own state answer without a system call, as long as no object
    // before them needs poll to tell: the lowest signalled index must win. Past such an object,
    // poll tells for every one.
    bool allAbsent = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!allAbsent) {
            waitables[i]->wakeIfSignalled();
            continue;
        }
        switch (waitables[i]->acquireWithoutPoll()) {
        case linux_backend::WaitableObject::Signal::Taken:
            return WaitObject0 + i;
        case linux_backend::WaitableObject::Signal::Unknown:
            allAbsent = false;
            break;
        case linux_backend::WaitableObject::Signal::Absent:
            break;
        }
    }
    // If some object answered Unknown, a zero timeout still goes on to one poll that does not
    // block.
    if (allAbsent && milliseconds == 0)
        return WaitTimeout;

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int timeout = -1;
        if (milliseconds != Infinite) {
            // Rounding up keeps the wait from ending early: 0.4 ms left polls for 1 ms, not 0.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = ::poll(descriptors, count, timeout);
        if (ready < 0) {
            // An interrupted poll starts again with the time left to the fixed deadline, so
            // signals do not lengthen the wait.
            if (errno == EINTR)
                continue;
            setLastError(linux_backend::win32ErrorOf(errno));
            return WaitFailed;
        }
        // The lowest signalled index wins; a readable object whose signal another waiter took
        // first sends this one back to waiting.
        for (std::uint32_t i = 0; i < count && ready > 0; ++i) {
            if ((descriptors[i].revents & POLLNVAL) != 0) {
                setLastError(ErrorInvalidHandle);
                return WaitFailed;
            }
            if ((descriptors[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0 &&
                waitables[i]->tryAcquire())
                return WaitObject0 + i;
        }
        // This tests the timeout given to the last poll. When a poll of 5 ms runs out, the loop
        // goes round once more and polls with 0 before it reports the timeout.
        if (timeout == 0)
            return WaitTimeout;
    }
}

} // namespace vx::os
