#pragma once
// The machine's file system as the installer sees it: Windows paths ("C:\Windows\System32\x.sys"),
// wide end to end, every failure with its Win32 number in lastError().
//
// The Linux backend models drive X: as the folder <system root>/drive/x, with C:\Windows\System32,
// C:\Windows\SysWOW64, C:\Windows\Temp, C:\Program Files and C:\Program Files (x86) present.
// Names are matched without regard to case, as NTFS does, and keep the case they were made with.
// Files a test marks as in use behave like a loaded driver image: they can be renamed, but not
// overwritten or deleted (32). The model's current folder is C:\Windows\System32 and its
// temporary folder C:\Windows\Temp\, those of an elevated installer.

#include "os/Handle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::os::files {

// CopyFileW: copies the file; an existing destination is replaced unless failIfExists.
bool copyFile(const std::wstring& from, const std::wstring& to, bool failIfExists);

// MoveFileW: renames a file or folder; fails with 183 when the new name is taken.
bool moveFile(const std::wstring& from, const std::wstring& to);

// MoveFileExW(MOVEFILE_REPLACE_EXISTING): renames a file over another in one step, so that the
// other's bytes stay whole until the new ones take its place. A link in the new name's place
// goes itself, its target untouched; a folder there, or a file in use or held, is not replaced
// (5, 5 and 32).
bool replaceFile(const std::wstring& from, const std::wstring& to);

// MoveFileExW(path, no target, MOVEFILE_DELAY_UNTIL_REBOOT): the file or empty folder is deleted
// at the next restart of the machine. Nothing is deleted now.
bool deleteAtRestart(const std::wstring& path);

// DeleteFileW: deletes a file (never a folder).
bool deleteFile(const std::wstring& path);

// CreateDirectoryW: makes one folder; its parent must exist (3 otherwise), 183 when it exists.
bool createFolder(const std::wstring& path);

// RemoveDirectoryW: removes an empty folder. A junction or a symbolic link to a folder is
// removed itself, whatever its target holds; the target stays.
bool removeFolder(const std::wstring& path);

// True when the path names an existing file or folder (GetFileAttributesW, which looks at a
// link itself, not at its target).
bool exists(const std::wstring& path);
bool isFolder(const std::wstring& path);

// FILE_ATTRIBUTE_REPARSE_POINT: the entry is a junction, a symbolic link or another reparse
// point, whose content lies somewhere else. A recursive walk or deletion that runs with more
// rights than whoever made the link must not enter it.
constexpr std::uint32_t AttributeReparsePoint = 0x400;

// True when the path names a reparse point (AttributeReparsePoint); false with lastError() set
// when it names nothing.
bool isLink(const std::wstring& path);

struct Entry {
    std::wstring name; // without its folder
    bool folder = false;
    std::uint64_t size = 0; // of a file
    bool link = false;      // a reparse point: delete it itself, never walk into it
};

// FindFirstFileW/FindNextFileW over folder\pattern ("*" any run, "?" any one character, without
// regard to case), "." and ".." left out. A missing folder or no match gives an empty list with
// lastError() set (3 or 2).
std::vector<Entry> findEntries(const std::wstring& folder, const std::wstring& pattern);

// GetFileAttributesW: false (2 or 3) when the path names nothing. The Linux model knows the
// folder (0x10), read-only (0x01), archive (0x20) and reparse-point (0x400) bits; a file without
// others is archive.
bool attributes(const std::wstring& path, std::uint32_t& value);
// SetFileAttributesW; the Linux model keeps the read-only bit and accepts the others.
bool setAttributes(const std::wstring& path, std::uint32_t value);

// GetTempFileNameW(folder, prefix, 0): creates an empty file of a name no file has yet, the
// first three characters of the prefix, up to four hexadecimal digits and ".TMP".
bool makeTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& path);

// CreateDirectoryW with an access list that lets only the system and the administrators in
// (protected from inheritance): a folder no other user can put files into. Fails with 183 when
// the path exists. The Linux model makes it writable by its owner only.
bool createAdministratorsFolder(const std::wstring& path);

// The whole content of a file (CreateFileW for reading, shared, and ReadFile).
bool readFile(const std::wstring& path, std::string& bytes);

// GetBinaryTypeW: Windows recognises the file as a program it can start. The Linux model takes a
// file that begins with "MZ" for one.
bool isProgramFile(const std::wstring& path);

// GetTempPathW: the temporary folder, ending with a backslash.
bool temporaryFolder(std::wstring& path);

// GetFullPathNameW: the path made absolute against the current folder, "/" read as "\", and "."
// and ".." resolved. The file system is not consulted.
bool fullPathName(const std::wstring& path, std::wstring& full);

// CreateFileW(path, GENERIC_READ | WRITE_DAC, FILE_SHARE_READ, OPEN_EXISTING): an existing file
// opened so that its access list can be edited (os/Security.h). invalidHandle() on failure;
// closeHandle releases it.
Handle openForAccessControl(const std::wstring& path);

// CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING): an existing file held so that
// nobody can write, delete or rename it (32) while the handle is open; reading it, checking its
// signature and starting it as a program stay possible. invalidHandle() on failure (32 when it is
// open for writing already); closeHandle releases it.
Handle holdFile(const std::wstring& path);

// GetSystemDirectoryW (wow64 false) or GetSystemWow64DirectoryW (true); GetWindowsDirectoryW.
std::wstring systemFolder(bool wow64);
std::wstring windowsFolder();

} // namespace vx::os::files
