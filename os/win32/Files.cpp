#include "os/Files.h"

#include "os/Error.h"

#include <windows.h>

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

bool createNewFile(const std::string& path, const void* data, std::size_t size) {
    // CREATE_NEW refuses any existing entry; with FILE_FLAG_OPEN_REPARSE_POINT a reparse point
    // (link) at the name is never followed.
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail();
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    bool ok = true;
    while (ok && written < size) {
        const std::size_t left = size - written;
        const DWORD chunk = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
        DWORD count = 0;
        ok = ::WriteFile(handle, bytes + written, chunk, &count, nullptr) != 0 && count > 0;
        written += count;
    }
    const DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (!::CloseHandle(handle) && ok) {
        ::DeleteFileA(path.c_str());
        return fail();
    }
    if (!ok) {
        ::DeleteFileA(path.c_str());
        setLastError(error == ERROR_SUCCESS ? ERROR_WRITE_FAULT : error);
        return false;
    }
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (!::MoveFileA(from.c_str(), to.c_str()))
        return fail();
    return true;
}

} // namespace vx::os
