#pragma once
// File operations of the installer that log what they do, the replacement of a file in use, the
// temporary folder, full paths and the search of a folder tree.

#include "core/sys/logger/Logged.h"

#include <string>
#include <vector>

namespace vx::sys::win32 {

// GetTempPathW: the temporary folder, ending with a backslash.
bool getTempPath(std::wstring& path);
// GetFullPathNameW.
bool getFullPathName(const std::wstring& path, std::wstring& full);

// Copies over an existing destination; INFO on success, ERROR with the system error otherwise.
bool copyFileLogged(const std::wstring& source, const std::wstring& destination,
                    const Logger::Logged& log);
// Deletes the file; INFO on success, ERROR with the system error otherwise.
void deleteFileLogged(const std::wstring& file, const Logger::Logged& log);

// Puts the source in place of folder\<name>.<extension>, which may be loaded (a driver image):
// the present file is renamed to a unique name in the folder and scheduled for deletion at the
// next restart, then the source is copied in. The name is never left without a file: when the
// copy fails the present file is moved back, and when the deletion cannot be scheduled the copy
// still goes ahead (the renamed file stays behind, logged). True when the source is in place.
bool replaceFileInUse(const std::wstring& source, const std::wstring& folder,
                      const std::wstring& name, const std::wstring& extension,
                      const Logger::Logged& log);

// Full paths of the entries of folder matching the pattern that are folders (directories true)
// or files (false), then those of the subfolders down to the given depth, in listing order.
std::vector<std::wstring> findFiles(const std::wstring& folder, const std::wstring& pattern,
                                    int depth, bool directories);
std::vector<std::wstring> findFiles(const std::wstring& folder, const std::wstring& pattern,
                                    int depth);

} // namespace vx::sys::win32
