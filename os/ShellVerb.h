#pragma once
// The shell's "open" verb on a file, as a double click in the file manager opens it: a program
// file starts, with the parameters given.

#include <string>

namespace vx::os::shell {

// ShellExecuteExA with the verb "open" on the file (a native path) and the parameters (one
// text, split by the platform's rules), no owner window, its window shown hidden; it does not
// wait for the program. False with lastError() when the file cannot be opened (2 when it is
// missing). Linux opens program files only: it starts the file with the parameters' words.
bool openHidden(const std::string& file, const std::string& parameters);

} // namespace vx::os::shell
