#pragma once
// Which folders the clean-up may delete with everything below them. Paths it reads from the
// registry (install locations, configuration roots, Windows Installer folders) come from records
// that anyone with a broken or hostile installer may have written; a wrong one must never take a
// drive, the Windows folder or Program Files with it.

#include "core/sys/logger/Logged.h"

#include <string>

namespace vx::tk::cleaner {

// The path made absolute, "/" read as "\", without trailing separators or quotation marks;
// empty when it is no full path.
std::wstring normalizedFolder(const std::wstring& path);

// True for a drive root, the Windows folder and its system folders, the program files folders,
// ProgramData, the users' folder, and every folder above one of them.
bool isProtectedFolder(const std::wstring& path);

// True when the path is no protected folder and one of its parts names the maker or its former
// company ("Vextrel", "Quorrin"), compared without regard to case.
bool isMakerFolder(const std::wstring& path);

// "\ProgramData\Vextrel" on the system drive (the drive of the Windows folder).
std::wstring programDataFolder();

// Deletes the folder with everything below it (files in use are left and logged); a junction or
// symbolic link, at the top or below, is deleted itself and never entered. An empty or
// missing path deletes nothing and is true; false when something could not be deleted.
bool deleteFolderTreeLogged(const std::wstring& path, const sys::Logger::Logged& log);

} // namespace vx::tk::cleaner
