#pragma once
// The taskbar's notification area: a program's icon there, its pop-up menu, and where the
// taskbar is.

#include "os/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::tray {

// Whether the taskbar window (class "Shell_TrayWnd") exists.
bool taskbarExists();
// The taskbar's top and height (the shell's taskbar-position query); false without a taskbar.
bool taskbarPosition(int& top, int& height);

// Shell_NotifyIconA NIM_ADD with the window, icon id, callback message, the icon read from the
// file (none when it cannot be read) and the tip (cut to 127 characters). False with lastError.
bool addIcon(window::WindowHandle window, std::uint32_t iconId, std::uint32_t callbackMessage,
             const std::string& iconFile, const std::string& tip);
bool removeIcon(window::WindowHandle window, std::uint32_t iconId);

struct MenuItem {
    std::uint32_t command;
    std::string text;
    bool checked;
};

// A pop-up menu at the cursor, owned by the window, which comes to the foreground first: the
// chosen item reaches the window's procedure as WM_COMMAND. An empty message posted afterwards
// lets the menu close properly when the user clicks elsewhere.
//
// Linux has no notification area: the backend keeps the icons and menus it was given and
// chooses nothing.
bool showPopupMenu(window::WindowHandle window, const std::vector<MenuItem>& items);

} // namespace vx::os::tray
