/*
 * Waits on a flag in short spans, testing the condition between them and running the optional
 * check before the first span and after each expired one.
 */
#include "core/sys/threads/SlicedWait.h"

#include <algorithm>

namespace vx::sys {

bool waitInSlices(const Logger::Logged& owner, const SlicedWait& wait,
                  std::uint32_t timeoutMicroseconds, std::uint32_t sliceMicroseconds) {
    const bool limited = timeoutMicroseconds != WaitForever;
    // A slice of 0 would turn the wait into polling.
    const std::uint32_t slice = std::max<std::uint32_t>(sliceMicroseconds, 1000);
    // Signed 64 bits hold every timeout. With 2500 and a slice of 1000 the unsignalled spans are
    // 1000, 1000 and 500, leaving 1500, 500 and 0.
    std::int64_t remaining = timeoutMicroseconds;
    if (wait.check)
        wait.check(false);
    while (!wait.condition()) {
        const std::uint32_t span =
            limited ? static_cast<std::uint32_t>(std::min<std::int64_t>(slice, remaining)) : slice;
        const bool signalled = wait.flag.wait(span);
        if (!signalled && wait.check)
            wait.check(true);
        if (signalled) {
            remaining = timeoutMicroseconds;
            continue;
        }
        if (!limited)
            continue;
        remaining -= span;
        // The condition may have come about during the last span without a signal reaching this
        // waiter.
        if (remaining <= 0)
            return wait.condition();
        VX_LOG_AT(owner, Logger::Verbose)
            << wait.operation << ": still waiting, " << remaining << " us left";
    }
    return true;
}

} // namespace vx::sys
