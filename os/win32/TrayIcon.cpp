/*
 * Shows tray icons and their popup menu through the Windows shell. An icon is known by its window
 * and id together, so removal must use the pair it was added with. The shell reports mouse events
 * on the icon to that window as the callback message, and the menu's choice arrives there as a
 * command.
 */
#include "os/TrayIcon.h"

#include "os/Error.h"

#include <windows.h>

#include <shellapi.h>

#include <cstring>

namespace vx::os::tray {

bool taskbarExists() {
    return FindWindowA("Shell_TrayWnd", nullptr) != nullptr;
}

// Leaves top and height untouched when it returns false. A taskbar from 1040 to 1080 gives top
// 1040 and height 40.
bool taskbarPosition(int& top, int& height) {
    APPBARDATA data{};
    data.cbSize = sizeof data;
    if (FindWindowA("Shell_TrayWnd", nullptr) == nullptr ||
        !SHAppBarMessage(ABM_GETTASKBARPOS, &data))
        return false;
    top = data.rc.top;
    height = data.rc.bottom - data.rc.top;
    return true;
}

bool addIcon(window::WindowHandle window, std::uint32_t iconId, std::uint32_t callbackMessage,
             const std::string& iconFile, const std::string& tip) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window);
    data.uID = iconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage;
    data.hIcon = static_cast<HICON>(
        LoadImageA(nullptr, iconFile.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
    // A longer tip is cut to leave one byte free; the structure was zeroed, so that byte ends the
    // text.
    const std::size_t length = std::min(tip.size(), sizeof data.szTip - 1);
    std::memcpy(data.szTip, tip.data(), length);
    if (!Shell_NotifyIconA(NIM_ADD, &data)) {
        setLastError(GetLastError());
        return false;
    }
    return true;
}

bool removeIcon(window::WindowHandle window, std::uint32_t iconId) {
    NOTIFYICONDATAA data{};
    data.cbSize = sizeof data;
    data.hWnd = static_cast<HWND>(window);
    data.uID = iconId;
    if (!Shell_NotifyIconA(NIM_DELETE, &data)) {
        setLastError(GetLastError());
        return false;
    }
    return true;
}

// Returns true once the menu has been shown and closed, whether or not an item was chosen.
bool showPopupMenu(window::WindowHandle window, const std::vector<MenuItem>& items) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        setLastError(GetLastError());
        return false;
    }
    for (const MenuItem& item : items)
        AppendMenuA(menu, MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED), item.command,
                    item.text.c_str());
    POINT cursor{};
    GetCursorPos(&cursor);
    const HWND owner = static_cast<HWND>(window);
    // Without the owner in the foreground, the menu would not close when the user clicks
    // elsewhere. The empty message posted after it makes the owner's queue turn over, so the next
    // menu opens properly.
    SetForegroundWindow(owner);
    TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, owner, nullptr);
    PostMessageA(owner, WM_NULL, 0, 0);
    DestroyMenu(menu);
    return true;
}

} // namespace vx::os::tray
