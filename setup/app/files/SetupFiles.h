#pragma once
// File steps of the installer's payload: the merge of extra driver folders into the main one,
// unique temporary files, and file attributes. Paths are Windows paths.

#include <cstdint>
#include <string>

namespace vx::tk::installer {

// The plain files of sourceFolder copied into targetFolder (made with its parents), replacing
// files of the same name; subfolders and the names "DPInst.xml", "VextrelCore64.exe" and
// "VextrelCore.exe" (exact case) are left out. Throws std::runtime_error: "Failed to create
// directory <target>, <reason>", "<target>is not directory.", "Failed to copy file <source> to
// <target>", or a failure to list the source folder. Files copied before a failure stay.
void copySetupFiles(const std::wstring& sourceFolder, const std::wstring& targetFolder);

// GetTempFileName in the folder (which also creates the empty file), scheduled for deletion at
// the next restart; 0, or the Windows error with path unchanged.
std::uint32_t createTempFileIn(const std::wstring& folder, const std::wstring& prefix,
                               std::wstring& path);
// The same in the user's temporary folder.
std::uint32_t createTempFile(const std::wstring& prefix, std::wstring& path);

// A new folder below the system's own temporary folder (<Windows>\Temp, which no user can rename
// or replace, where the user's %TEMP% is theirs to change), that only the administrators and the
// system may enter, named by the prefix and a random identifier that no one can foresee; false
// (logged) when none can be made. The path ends without a separator. Only a failure makes a
// logging object, so that it may be called before the process log is set up.
bool createPrivateFolder(const std::wstring& prefix, std::wstring& folder);

// Clears the attribute bits of the mask; false when the file is missing or the change fails.
bool clearFileAttributes(const std::wstring& path, std::uint32_t mask);

// True when both files can be read and hold the same bytes.
bool sameFileContents(const std::wstring& first, const std::wstring& second);

} // namespace vx::tk::installer
