#pragma once
// The command-line start of a program that Windows carries (msiexec, REG): its full path in the
// system folder, quoted, so that an elevated Setup never runs a program of that name found in its
// own or the current folder or on the search path.

#include <string>

namespace vx::tk::installer {

// "\"<system folder>\\<name>\"".
std::wstring systemProgram(const std::wstring& name);

} // namespace vx::tk::installer
