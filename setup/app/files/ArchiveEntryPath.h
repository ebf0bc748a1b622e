#pragma once
// Where an archive entry may be written: archive entry names are outside input, and a name that
// leaves the destination folder would let a package overwrite any file the installer can reach.
// Paths are the installer's Windows paths (the file-system model on Linux).

#include <string>

namespace vx::tk::installer {

// The destination, a backslash unless it is empty or ends in "\" or "/", then the entry name with
// each "/" or "\" written as "\" and empty components dropped. False, with path unchanged, for a
// name that is empty, absolute ("\x", "/x", "\\server\share"), names a drive or stream (any
// ":"), holds a zero character, has a "." or ".." component, or has no file name left; and for
// names Windows treats specially: a device name in any component and with any extension (CON,
// PRN, AUX, NUL, COM0-9, LPT0-9, CONIN$, CONOUT$), a component ending in a dot or blank, control
// characters or any of <>"|?*, a component beyond 255 characters or a path beyond 259.
bool archiveEntryPath(const std::wstring& destination, const std::wstring& entryName,
                      std::wstring& path);

// False when the way from the destination down to the path, the destination included, passes an
// existing link or junction or a file in a folder's place, or when the path itself exists as a
// link: what was written there would land wherever the link points, and a user who can write to
// a folder can plant one. Asks the file system (the model on Linux).
bool archiveTargetIsPlain(const std::wstring& destination, const std::wstring& path);

// The path as Windows compares names (letter case aside), so that two entries that would be one
// file are seen as one.
std::wstring archivePathKey(const std::wstring& path);

} // namespace vx::tk::installer
