#pragma once
// Path text of the installer: joining, the file name moved to another folder, and unique names.

#include <string>

namespace vx::sys {

// The folder, a backslash unless the folder is empty or already ends in "\" or "/", the name.
std::wstring joinPath(const std::wstring& folder, const std::wstring& name);

// The part of the path after its last "\" or "/" joined to the folder; empty when the path is
// empty or ends in a separator.
std::wstring fileNameIn(const std::wstring& path, const std::wstring& folder);

// The prefix followed by four upper-case hexadecimal digits of a random number from 0 to 0xFFFF.
std::wstring randomName(const std::wstring& prefix);

// folder\<prefix>XXXX.<extension> of a name no file or folder has yet; after 65536 draws that
// all name existing files, the last one.
std::wstring makeUniqueFilePath(const std::wstring& folder, const std::wstring& prefix,
                                const std::wstring& extension);

} // namespace vx::sys
