#include "os/Event.h"

#include "os/Error.h"
#include "os/win32/NativeHandles.h"

#include <windows.h>

namespace vx::os {

Handle createEvent(bool manualReset, bool initiallySet, const std::string& name) {
    HANDLE event = ::CreateEventA(nullptr, manualReset ? TRUE : FALSE, initiallySet ? TRUE : FALSE,
                                  name.empty() ? nullptr : name.c_str());
    const DWORD error = ::GetLastError();
    if (event == nullptr) {
        setLastError(error);
        return nullptr;
    }
    setLastError(error == ERROR_ALREADY_EXISTS ? ErrorAlreadyExists : ErrorSuccess);
    return win32_backend::handleOf(event);
}

bool setEvent(Handle event) {
    if (::SetEvent(event))
        return true;
    setLastError(::GetLastError());
    return false;
}

bool resetEvent(Handle event) {
    if (::ResetEvent(event))
        return true;
    setLastError(::GetLastError());
    return false;
}

} // namespace vx::os
