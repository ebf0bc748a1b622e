/*
 * Latches the first negative status, then wakes waiters.
 */
#include "core/platform/usb/async/LinkFailure.h"

namespace vx::sys::usb {

void LinkFailure::raise(std::int32_t status) {
    if (status >= 0)
        return;
    std::int32_t sound = 0;
    // Stored before the flag rises, so woken waiters find it.
    if (status_.compare_exchange_strong(sound, status))
        raised_.raise();
}

} // namespace vx::sys::usb
