#include "os/ShellVerb.h"

#include "os/Error.h"

#include <windows.h>

#include <shellapi.h>

namespace vx::os::shell {

bool openHidden(const std::string& file, const std::string& parameters) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // Finished before the call returns, and no message box of the shell's own on a failure.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    if (ShellExecuteExA(&info))
        return true;
    setLastError(GetLastError());
    return false;
}

} // namespace vx::os::shell
