#pragma once
// Something a thread can wait for: an event, a thread, a socket.

#include "os/Handle.h"

#include <cstdint>

namespace vx::sys {

// Timeouts of every wait are microseconds; this value waits for ever and 0 only tests.
constexpr std::uint32_t WaitForever = 0xFFFFFFFF;

// The milliseconds a wait of that many microseconds hands to the platform: rounded up to whole
// milliseconds, WaitForever kept. Computed in 64 bits, so that the longest finite waits do not
// wrap round to a poll.
constexpr std::uint32_t waitMilliseconds(std::uint32_t microseconds) {
    if (microseconds == WaitForever)
        return WaitForever;
    return static_cast<std::uint32_t>((std::uint64_t(microseconds) + 999) / 1000);
}

class IWaitable {
public:
    virtual ~IWaitable() = default;
    // The platform handle to wait on, alone or in a WaitableSet.
    virtual os::Handle getHandle() const = 0;
    // True exactly when the wait ended because the object was signalled; false on time-out and
    // on a failed wait.
    virtual bool wait(std::uint32_t timeoutMicroseconds) = 0;
};

} // namespace vx::sys
