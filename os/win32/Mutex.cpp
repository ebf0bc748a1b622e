#include "os/Mutex.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::mutex {

Handle create(const std::wstring& name, bool initialOwner, bool& alreadyExisted) {
    const HANDLE mutex = ::CreateMutexW(nullptr, initialOwner ? TRUE : FALSE, name.c_str());
    const DWORD error = ::GetLastError();
    alreadyExisted = mutex != nullptr && error == ERROR_ALREADY_EXISTS;
    setLastError(error);
    return static_cast<Handle>(mutex);
}

std::uint32_t wait(Handle mutex, std::uint32_t timeoutMilliseconds) {
    const DWORD result = ::WaitForSingleObject(static_cast<HANDLE>(mutex), timeoutMilliseconds);
    // An abandoned mutex is owned by the caller now, as after a plain wait.
    return result == WAIT_ABANDONED ? 0 : static_cast<std::uint32_t>(result);
}

bool release(Handle mutex) {
    return ::ReleaseMutex(static_cast<HANDLE>(mutex)) != FALSE;
}

} // namespace vx::os::mutex
