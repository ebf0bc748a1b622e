#include "os/FileSystem.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::files {

bool attributes(const std::wstring& path, std::uint32_t& value) {
    const DWORD found = ::GetFileAttributesW(path.c_str());
    if (found == INVALID_FILE_ATTRIBUTES) {
        setLastError(::GetLastError());
        return false;
    }
    value = found;
    return true;
}

bool setAttributes(const std::wstring& path, std::uint32_t value) {
    if (!::SetFileAttributesW(path.c_str(), value)) {
        setLastError(::GetLastError());
        return false;
    }
    return true;
}

bool makeTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) {
    wchar_t name[MAX_PATH] = {};
    if (::GetTempFileNameW(folder.c_str(), prefix.c_str(), 0, name) == 0) {
        setLastError(::GetLastError());
        return false;
    }
    path = name;
    return true;
}

} // namespace vx::os::files
