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

// Whether the file could be opened as asked; the handle is closed again at once.
bool opened(HANDLE handle) {
    if (handle == INVALID_HANDLE_VALUE)
        return fail();
    ::CloseHandle(handle);
    return true;
}

// The names of the files (not the folders) that the search finds; the ANSI and the wide listing
// differ only in the calls and the entry they fill.
template <class Entry, class First, class Next, class Text>
std::vector<Text> filesOf(First first, Next next, Entry& entry, const Text& search) {
    std::vector<Text> names;
    HANDLE find = first(search.c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) {
        fail();
        return names;
    }
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
            names.emplace_back(entry.cFileName);
    } while (next(find, &entry));
    ::FindClose(find);
    return names;
}
} // namespace

bool canAddFilesTo(const std::string& folder) {
    if (folder.empty()) {
        setLastError(ErrorPathNotFound);
        return false;
    }
    return opened(::CreateFileA(folder.c_str(), FILE_ADD_FILE, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool fileExists(const std::string& path) {
    return opened(
        ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

bool fileExists(const std::wstring& path) {
    return opened(
        ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
}

std::vector<std::wstring> listFiles(const std::wstring& folder, const std::wstring& pattern) {
    WIN32_FIND_DATAW entry{};
    return filesOf(::FindFirstFileW, ::FindNextFileW, entry,
                   (folder.empty() ? std::wstring(L".") : folder) + L"\\" + pattern);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) {
    WIN32_FIND_DATAA entry{};
    return filesOf(::FindFirstFileA, ::FindNextFileA, entry,
                   (folder.empty() ? std::string(".") : folder) + "\\" + pattern);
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
