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

} // namespace vx::os::desktop
