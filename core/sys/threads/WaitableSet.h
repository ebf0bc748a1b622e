#pragma once
// Waits for any one of up to 64 waitables. Used by one thread, its owner's engine thread. The set
// holds bare handles: a waitable must outlive its membership.

#include "core/sys/threads/IWaitable.h"

#include <cstdint>
#include <vector>

namespace vx::sys {

class WaitableSet {
public:
    // Result of waitForAny when nothing was signalled.
    static constexpr std::uint32_t None = 0xFFFFFFFF;

    // Moves the waitable to the end of the list: the order of addition is the order of priority.
    void add(IWaitable& waitable);
    // Removes the first entry of the waitable's handle.
    void remove(IWaitable& waitable);
    void clear();
    std::size_t size() const { return handles_.size(); }

    // The index of the signalled waitable (the lowest when several are), or None on time-out and
    // at once for an empty set. Throws SystemErrorCodeException when the wait fails, as it does
    // for more than 64 members (which are first reported as an assertion failure).
    std::uint32_t waitForAny(std::uint32_t timeoutMicroseconds);

private:
    std::vector<os::Handle> handles_;
};

} // namespace vx::sys
