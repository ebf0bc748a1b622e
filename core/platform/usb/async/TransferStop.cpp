/*
 * Lets the first of any number of raises, from any thread, through to the flag, since the atomic
 * exchange returns false only once.
 */
#include "core/platform/usb/async/TransferStop.h"

namespace vx::sys::usb {

void TransferStop::raise() {
    if (!raised_.exchange(true))
        flag_.raise();
}

} // namespace vx::sys::usb
