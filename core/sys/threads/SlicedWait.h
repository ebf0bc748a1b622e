#pragma once
// The shape of every long wait of the controller/engine pattern: a wait for a condition that a
// flag announces, made in slices, so that a long wait leaves a trace and notices when the thread
// it waits for has died.

#include "core/sys/logger/Logged.h"
#include "core/sys/threads/IWaitable.h"

#include <cstdint>
#include <functional>

namespace vx::sys {

struct SlicedWait {
    // Written in the VERBOSE line of each slice that ran out while time remains.
    const char* operation;
    // Announces that the condition may have come about; a wait satisfied on it lowers it.
    IWaitable& flag;
    // True when the wait is over.
    std::function<bool()> condition;
    // Called before the first wait and after every expired slice, with true there; it throws
    // to end a wait that can no longer be satisfied. The first call is on every wait's path and
    // should be cheap.
    std::function<void(bool sliceExpired)> check;
};

// Waits until the condition holds, in spans of the slice (or of the time left, when less);
// timeout WaitForever has no limit and writes no line. The condition is tested again after
// every span, signalled or not, so a wake-up that another waiter consumed delays the wait by
// one slice at most. A signal that finds the condition still false starts the time limit
// afresh. True when the condition holds, false when the time ran out.
bool waitInSlices(const Logger::Logged& owner, const SlicedWait& wait,
                  std::uint32_t timeoutMicroseconds, std::uint32_t sliceMicroseconds);

} // namespace vx::sys
