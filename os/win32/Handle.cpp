#include "os/Handle.h"

#include "os/Error.h"
#include "os/win32/ThreadStarts.h"

#include "os/Security.h"

#include <windows.h>

namespace vx::os {

// The invalid-handle value is also the current-process pseudo handle, which CloseHandle accepts
// and ignores; here it is what its name says, as on the other backend.
bool closeHandle(Handle handle) {
    if (handle == invalidHandle()) {
        setLastError(ErrorInvalidHandle);
        return false;
    }
    win32_backend::endUnstartedThread(handle);
    return ::CloseHandle(handle) != 0;
}

} // namespace vx::os

namespace vx::os {

bool closeHandle(security::Token token) {
    return ::CloseHandle(token) != 0;
}

} // namespace vx::os
