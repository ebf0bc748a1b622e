#pragma once
// The logs of an elevated run are written where no other user can reach (the administrators'
// private folder) and copied to the user's temporary folder, where the user looks for them,
// once complete. That folder is the user's to fill: a name in it may be taken by a file made to
// be written by the elevated run, or by a link to a file the user could not write. So the copy
// is always a new file that the copy itself creates, under a free name, never an existing entry.

#include <cstdint>
#include <string>

namespace vx::app::setupInstall {

// Copies the log into a new file <temporary folder>\<prefix>XXXX.<extension>, XXXX four
// upper-case hexadecimal digits: from a random number on, each name is tried once, and a taken
// name (by a file, a folder or a link) is passed over. The copy's path, or empty (logged) when
// the log cannot be read, there is no temporary folder, or no name is free.
std::wstring copyLogToTemporaryFolder(const std::wstring& log, const std::wstring& prefix,
                                      const std::wstring& extension);
// The same from the number given (0 to 0xFFFF) on, going on at 0 after 0xFFFF.
std::wstring copyLogToTemporaryFolderFrom(const std::wstring& log, const std::wstring& prefix,
                                          const std::wstring& extension, std::uint32_t first);

} // namespace vx::app::setupInstall
