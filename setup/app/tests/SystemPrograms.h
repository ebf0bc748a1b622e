#pragma once
// The command-line starts of Windows' own programs as Setup must write them: quoted full paths
// in the system folder of the machine the test runs on.

#include "os/FileSystem.h"

#include <string>

namespace vx::tk::installer::test {

inline std::wstring msiexecPath() {
    return L"\"" + os::files::systemFolder(false) + L"\\msiexec.exe\"";
}

inline std::wstring regPath() {
    return L"\"" + os::files::systemFolder(false) + L"\\reg.exe\"";
}

} // namespace vx::tk::installer::test
