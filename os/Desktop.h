#pragma once
// The interactive user's desktop as an installer meets it: the language of the user interface,
// a document or web address opened with the program the user chose for it, and the restart of
// the machine.
//
// Linux has none of it: the backend answers with English (United States) unless a test hook says
// otherwise, and records the addresses opened and the restarts asked for.

#include <cstdint>
#include <string>

namespace vx::os::desktop {

// GetUserDefaultUILanguage.
std::uint16_t userDefaultUiLanguage();

// ShellExecuteW with no owner window, the default verb, no parameters or folder and
// SW_SHOWNORMAL. Its result: above 32 when the address was handed on, else the failure (with
// lastError() set).
std::intptr_t openUrl(const std::wstring& url);

} // namespace vx::os::desktop
