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

} // namespace vx::os
