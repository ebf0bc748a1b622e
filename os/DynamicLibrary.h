#pragma once
// Loading a dynamic library at run time and finding its entries.

#include <string>

namespace vx::os {

using LibraryHandle = void*;

// Loads a library by file name with the platform's default search (LoadLibraryA). Returns null
// on failure and sets lastError() (126 when the library is not found).
LibraryHandle loadLibrary(const std::string& fileName);

// LoadLibraryExW of a full path (the file-system model's on Linux), no search and no flags;
// null with lastError() set on failure.
LibraryHandle loadLibraryFile(const std::wstring& path);

// SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) and SetDllDirectoryW(L""): every later
// load of the process, and every library such a load brings in, is looked for in the system
// folder alone, never in the program's folder, the current folder or the search path, where
// someone else may have put a library of that name. False with lastError() set. On Linux, whose
// loader never looks in those folders unasked, nothing changes and the answer is true.
bool limitLibrarySearchToSystemFolder();

// Address of an entry of a loaded library (GetProcAddress). Returns null when the entry is
// absent and sets lastError() to 127.
void* findLibraryEntry(LibraryHandle library, const std::string& entryName);

// Releases a library; a null handle is ignored.
void freeLibrary(LibraryHandle library);

} // namespace vx::os
