/*
 * Reads the user's interface language and opens addresses through the shell.
 */
#include "os/Desktop.h"

#include "os/Error.h"

#include <windows.h>

#include <shellapi.h>

namespace vx::os::desktop {

std::uint16_t userDefaultUiLanguage() {
    return GetUserDefaultUILanguage();
}

std::intptr_t openUrl(const std::wstring& url) {
    const HINSTANCE result =
        ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const std::intptr_t code = reinterpret_cast<std::intptr_t>(result);
    // ShellExecute reports success by a value above 32; 2, for example, means file not found.
    if (code <= 32)
        setLastError(GetLastError());
    return code;
}

} // namespace vx::os::desktop
