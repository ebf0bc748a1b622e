/*
 * Tells whether a 32-bit process runs on 64-bit Windows and turns its System32 redirection off and
 * on; the state from disabling belongs to the later revert on the same thread.
 */
#include "os/Wow64.h"

#include <windows.h>

namespace vx::os {

bool isWow64Process(bool& wow64) {
    BOOL answer = FALSE;
    if (!::IsWow64Process(::GetCurrentProcess(), &answer))
        return false;
    wow64 = answer != FALSE;
    return true;
}

bool disableFileSystemRedirection(void*& state) {
    PVOID old = nullptr;
    if (!::Wow64DisableWow64FsRedirection(&old))
        return false;
    state = old;
    return true;
}

bool revertFileSystemRedirection(void* state) {
    return ::Wow64RevertWow64FsRedirection(state) != FALSE;
}

} // namespace vx::os
