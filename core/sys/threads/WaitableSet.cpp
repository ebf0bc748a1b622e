/*
 * Keeps an ordered list of platform handles and waits until one is signalled, returning its
 * position. Positions follow the order of adding and shift when an earlier handle is removed.
 */
#include "core/sys/threads/WaitableSet.h"

#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"
#include "os/Error.h"
#include "os/Wait.h"

#include <algorithm>

namespace vx::sys {

void WaitableSet::add(IWaitable& waitable) {
    const os::Handle handle = waitable.getHandle();
    const auto found = std::find(handles_.begin(), handles_.end(), handle);
    // A handle added again moves to the end, so the list holds no duplicates.
    if (found != handles_.end())
        handles_.erase(found);
    handles_.push_back(handle);
}

void WaitableSet::remove(IWaitable& waitable) {
    const auto found = std::find(handles_.begin(), handles_.end(), waitable.getHandle());
    if (found != handles_.end())
        handles_.erase(found);
}

void WaitableSet::clear() {
    handles_.clear();
}

std::uint32_t WaitableSet::waitForAny(std::uint32_t timeoutMicroseconds) {
    // An empty set returns at once, whatever the timeout.
    if (handles_.empty())
        return None;
    const auto count = static_cast<std::uint32_t>(handles_.size());
    // Reported here; the wait is still made, and the platform refuses it.
    if (count > os::MaximumWaitObjects)
        VX_ASSERT_FAILED("at most 64 handles in one wait");
    const std::uint32_t result =
        os::waitForMultipleObjects(count, handles_.data(), waitMilliseconds(timeoutMicroseconds));
    if (result == os::WaitFailed)
        throw SystemErrorCodeException(os::lastError());
    // The unsigned offset doubles as a range check: with three handles, 0 to 2 are positions and
    // any other result becomes None.
    return result - os::WaitObject0 < count ? result - os::WaitObject0 : None;
}

} // namespace vx::sys
