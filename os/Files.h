#pragma once
// Files and folders as the log files, crash dumps and debug directory need them, in Windows
// terms: every failure sets lastError() to its Win32 number.

#include <cstddef>
#include <string>
#include <vector>

namespace vx::os {

// True when the path names an existing folder that this process may add files to.
bool canAddFilesTo(const std::string& folder);

// True when the path names an existing entry that can be opened (files and folders alike).
bool fileExists(const std::string& path);
bool fileExists(const std::wstring& path);

// The names (without folder) of the entries of the folder that match the pattern and are not
// folders. The pattern has FindFirstFile's wildcards: "*" any run of characters, "?" any one
// character. The order is the platform's; a missing folder or no match gives an empty list.
std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern);
// The same with wide text: the platform's wide file functions on Windows, UTF-8 names here.
std::vector<std::wstring> listFiles(const std::wstring& folder, const std::wstring& pattern);

// Deletes a file (never a folder).
bool deleteFile(const std::string& path);

// Creates a file that must not exist yet (an existing name, also a link, fails with
// ErrorFileExists, as CREATE_NEW does, and is left alone) and writes the bytes; a file that could
// not be written completely is removed again.
bool createNewFile(const std::string& path, const void* data, std::size_t size);

// Renames a file; fails with ErrorAlreadyExists when the new name is taken.
bool renameFile(const std::string& from, const std::string& to);

} // namespace vx::os
