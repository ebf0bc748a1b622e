/*
 * Shows a message box without an owner window and blocks until it is dismissed, returning the
 * chosen button's id, or 0 on failure.
 */
#include "os/MessageBox.h"

#include <windows.h>

namespace vx::os {

int showMessageBox(const std::string& text, const std::string& caption, std::uint32_t style) {
    return ::MessageBoxA(nullptr, text.c_str(), caption.c_str(), style);
}

int showMessageBox(const std::wstring& text, const std::wstring& caption, std::uint32_t style) {
    return ::MessageBoxW(nullptr, text.c_str(), caption.c_str(), style);
}

} // namespace vx::os
