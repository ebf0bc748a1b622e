#pragma once
// Narrow texts of this layer's interfaces are in the system's ANSI code page; the platform's
// wide calls take UTF-16.

#include <windows.h>

#include <string>

namespace vx::os::win32_backend {

// The whole text (embedded zeros included) in UTF-16; false, with the platform's last error
// set, when the code page cannot convert it. An empty text converts to an empty one.
bool ansiToWide(const std::string& text, std::wstring& wide, UINT codePage = CP_ACP);

} // namespace vx::os::win32_backend
