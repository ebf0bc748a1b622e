#include "os/Desktop.h"

#include "os/Error.h"

#include <windows.h>

#include <shellapi.h>

namespace vx::os::desktop {

std::uint16_t userDefaultUiLanguage() {
    return GetUserDefaultUILanguage();
}

Cursor showWaitCursor() {
    // IDC_WAIT's number: the header's own name is the narrow form in a build without UNICODE.
    constexpr WORD WaitCursorId = 32514;
    return ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(WaitCursorId)));
}

void restoreCursor(Cursor previous) {
    ::SetCursor(static_cast<HCURSOR>(previous));
}

std::intptr_t openUrl(const std::wstring& url) {
    const HINSTANCE result =
        ShellExecuteW(nullptr, nullptr, url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const std::intptr_t code = reinterpret_cast<std::intptr_t>(result);
    if (code <= 32)
        setLastError(GetLastError());
    return code;
}

bool restartSystem() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
        setLastError(GetLastError());
        return false;
    }
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    const bool found =
        LookupPrivilegeValueW(nullptr, L"SeShutdownPrivilege", &privileges.Privileges[0].Luid);
    const bool adjusted = found &&
                          AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) &&
                          GetLastError() == ERROR_SUCCESS;
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!adjusted) {
        setLastError(error);
        return false;
    }
    if (!ExitWindowsEx(EWX_REBOOT | EWX_FORCE, SHTDN_REASON_MAJOR_APPLICATION |
                                                   SHTDN_REASON_MINOR_INSTALLATION |
                                                   SHTDN_REASON_FLAG_PLANNED)) {
        setLastError(GetLastError());
        return false;
    }
    return true;
}

} // namespace vx::os::desktop
