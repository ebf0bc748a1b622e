#pragma once
// The msiexec command line that removes one Windows Installer product and keeps a verbose log of
// the removal in a folder of the caller's.

#include <string>

namespace vx::tk::installer::uninstall {

// "msiexec /qn|/qb /x <code> /lv "<log>" " followed by extraProperties unchanged. The log file
// is in logFolder, named "VXC" (the core software, whose code is "GUID" under
// HKLM\Software\Vextrel\Core) or "VXP" (any other product), four upper-case hexadecimal digits
// and ".LOG", drawn again while such a file exists. msiexec runs elevated: the folder must be one
// that only the administrators reach (the caller copies the log to the user's temporary folder
// afterwards); without one (empty) the command has no log option. Never fails: an unreadable
// core code only changes the prefix (logged).
std::wstring CreateMsiUninstallCommand(const std::wstring& productCode, bool silent,
                                       const std::wstring& extraProperties,
                                       const std::wstring& logFolder);

} // namespace vx::tk::installer::uninstall
