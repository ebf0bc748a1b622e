#include "os/Wait.h"

#include "os/Error.h"
#include "os/common/WaitTrace.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

namespace vx::os {

std::uint32_t waitForSingleObject(Handle object, std::uint32_t milliseconds) {
    common::recordWaitMilliseconds(milliseconds);
    const DWORD result = ::WaitForSingleObject(object, milliseconds);
    if (result == WAIT_FAILED || result == WAIT_ABANDONED) {
        setLastError(result == WAIT_FAILED ? ::GetLastError() : DWORD(ErrorInvalidHandle));
        return WaitFailed;
    }
    return result;
}

std::uint32_t waitForMultipleObjects(std::uint32_t count, const Handle* objects,
                                     std::uint32_t milliseconds) {
    common::recordWaitMilliseconds(milliseconds);
    if (count == 0 || count > MaximumWaitObjects) {
        setLastError(ErrorInvalidParameter);
        return WaitFailed;
    }
    // The kernel handles are the platform's own values under a type of their own.
    const DWORD result = ::WaitForMultipleObjects(count, reinterpret_cast<const HANDLE*>(objects),
                                                  FALSE, milliseconds);
    if (result == WAIT_FAILED) {
        setLastError(::GetLastError());
        return WaitFailed;
    }
    if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
        // Only mutexes are abandoned, and no facility here waits on one.
        setLastError(ErrorInvalidHandle);
        return WaitFailed;
    }
    return result;
}

} // namespace vx::os
