#include "os/Files.h"

#include "os/Error.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

namespace vx::os {

namespace {
bool fail() {
    setLastError(::GetLastError());
    return false;
}
} // namespace

bool canAddFilesTo(const std::string& folder) {
    if (folder.empty()) {
        setLastError(ErrorPathNotFound);
        return false;
    }
    HANDLE handle = ::CreateFileA(folder.c_str(), FILE_ADD_FILE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail();
    ::CloseHandle(handle);
    return true;
}

bool fileExists(const std::string& path) {
    HANDLE handle =
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail();
    ::CloseHandle(handle);
    return true;
}

bool fileExists(const std::wstring& path) {
    HANDLE handle =
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail();
    ::CloseHandle(handle);
    return true;
}

std::vector<std::wstring> listFiles(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    const std::wstring search = (folder.empty() ? std::wstring(L".") : folder) + L"\\" + pattern;
    WIN32_FIND_DATAW entry{};
    HANDLE find = ::FindFirstFileW(search.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        fail();
        return names;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(entry.cFileName);
    } while (::FindNextFileW(find, &entry));
    ::FindClose(find);
    return names;
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    const std::string search = (folder.empty() ? std::string(".") : folder) + "\\" + pattern;
    WIN32_FIND_DATAA entry{};
    HANDLE find = ::FindFirstFileA(search.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        fail();
        return names;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(entry.cFileName);
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
    return names;
}

bool deleteFile(const std::string& path) {
    if (!::DeleteFileA(path.c_str()))
        return fail();
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (!::MoveFileA(from.c_str(), to.c_str()))
        return fail();
    return true;
}

std::FILE* createNewFile(const std::string& path) {
    // CREATE_NEW refuses any existing entry; with the reparse-point flag a link is never
    // followed.
    const HANDLE handle =
        ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail();
        return nullptr;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        setLastError(ErrorGenFailure);
        ::CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = ::_fdopen(fd, "wb");
    if (file == nullptr) {
        setLastError(ErrorGenFailure);
        ::_close(fd);
    }
    return file;
}

} // namespace vx::os
