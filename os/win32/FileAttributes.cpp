/*
 * Reads and sets a path's attribute bits, creates a folder with an access list of its own and
 * reserves a temporary file name. The functions share no state. When a system call fails, they
 * return false, hand its code to setLastError and leave any output parameter as it was.
 */
#include "os/FileSystem.h"

#include "os/Error.h"

#include <windows.h>

#include <sddl.h>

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

bool createAdministratorsFolder(const std::wstring& path) {
    // Full access for the system and the administrators, inherited by what the folder holds,
    // and nothing inherited from the parent.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", SDDL_REVISION_1, &descriptor, nullptr)) {
        setLastError(::GetLastError());
        return false;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    const BOOL created = ::CreateDirectoryW(path.c_str(), &attributes);
    // Read before LocalFree, which may overwrite the thread's error code.
    const DWORD error = ::GetLastError();
    ::LocalFree(descriptor);
    if (!created) {
        setLastError(error);
        return false;
    }
    return true;
}

bool makeTempFileName(const std::wstring& folder, const std::wstring& prefix, std::wstring& path) {
    wchar_t name[MAX_PATH] = {};
    // With 0 as the number, the system picks a unique name and creates an empty file under it, so
    // on success the file already exists and is the caller's to delete.
    if (::GetTempFileNameW(folder.c_str(), prefix.c_str(), 0, name) == 0) {
        setLastError(::GetLastError());
        return false;
    }
    path = name;
    return true;
}

} // namespace vx::os::files
