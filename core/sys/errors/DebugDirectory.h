#pragma once
// The running executable and the debug directory: the one folder where log files without a
// configured directory, crash dumps and other diagnostic files go.

#include <string>
#include <vector>

namespace vx::sys {

// The full path of the process's executable (the host program, not this library); raises
// SystemError (code 1, the platform's error) when the platform cannot tell it.
std::string executablePath();
// Its file name without folder and extension.
std::string executableName();
// Its folder, ending with the path separator.
std::string executableDirectory();
// The platform's folder for temporary files, ending with the path separator.
std::string temporaryDirectory();

// The String option "DebugLocation" of the group "Core", read from the machine's values only
// (it chooses where the core writes files); "" when it is not set or cannot be read.
std::string debugLocationOption();

// The debug directory: with preferTemporary the temporary folder first; then the configured
// debug location, the executable's folder and the temporary folder, the first that exists and
// takes new files. "" when none does.
std::string debugDirectory(bool preferTemporary);

// True when the path names an entry that can be opened.
bool fileExists(const std::wstring& path);

// The names of the entries of the folder that match the wildcard pattern ("*" when empty) and
// are not folders, in the platform's order.
std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern);
std::vector<std::wstring> listFiles(const std::wstring& folder, const std::wstring& pattern);

} // namespace vx::sys
