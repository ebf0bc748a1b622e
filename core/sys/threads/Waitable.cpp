/*
 * Waits on the state's event handle; time-out and failure both give false.
 */
#include "core/sys/threads/Waitable.h"

#include "os/Wait.h"

namespace vx::sys {

bool Waitable::wait(std::uint32_t timeoutMicroseconds) {
    return os::waitForSingleObject(getHandle(), waitMilliseconds(timeoutMicroseconds)) ==
           os::WaitObject0;
}

} // namespace vx::sys
