#pragma once
// The msiexec command line that removes one Windows Installer product and keeps a verbose log of
// the removal in the user's temporary folder.

#include <string>

namespace vx::tk::installer::uninstall {

// "msiexec /qn|/qb /x <code> /lv "<log>" " followed by extraProperties unchanged. The log file
// name is "VXC" (the core software, whose code is "GUID" under HKLM\Software\Vextrel\Core) or
// "VXP" (any other product), four upper-case hexadecimal digits and ".LOG", drawn again while
// such a file exists. Never fails: an unreadable core code only changes the prefix (logged).
std::wstring CreateMsiUninstallCommand(const std::wstring& productCode, bool silent,
                                       const std::wstring& extraProperties);

} // namespace vx::tk::installer::uninstall
