#pragma once
// Where the running program and its modules live, the temporary-files folder, and path joining.

#include <string>

namespace vx::os {

// The separator of native paths ("\" on Windows, "/" here).
char pathSeparator();

// Full native path of the running program's executable file; empty when it cannot be found
// (lastError() then tells why).
std::string executablePath();

// Full native path of the module (shared library or program) that contains this code.
std::string modulePath();

// The folder for temporary files, ending with the separator (GetTempPath's form).
std::string temporaryPath();

// Joins two native path pieces with exactly one separator between them.
std::string joinPath(const std::string& head, const std::string& tail);

// The last component of a native path (after the last separator).
std::string fileNameOf(const std::string& path);

// The file name without folders and without its last extension.
std::string baseNameOf(const std::string& path);

} // namespace vx::os
