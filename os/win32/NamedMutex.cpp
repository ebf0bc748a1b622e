/*
 * Makes a named mutex and tells the caller whether it already existed.
 */
#include "os/NamedMutex.h"

#include "os/Error.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

namespace vx::os {

Handle createNamedMutex(const std::string& name, bool& alreadyExisted) {
    const HANDLE mutex = CreateMutexA(nullptr, TRUE, name.c_str());
    const DWORD error = GetLastError();
    // An existing mutex still yields a valid handle, but not its ownership.
    alreadyExisted = mutex != nullptr && error == ERROR_ALREADY_EXISTS;
    if (mutex == nullptr) {
        setLastError(error);
        return nullptr;
    }
    return win32_backend::handleOf(mutex);
}

} // namespace vx::os
