/*
 * Wraps Win32 file and folder operations: copying, moving, deleting, testing, listing, reading
 * whole files and finding system paths. The functions keep no state; a failing system call has its
 * code passed to setLastError through fsFail or directly, and the caller gets false, an empty
 * result or invalidHandle. Path queries ask for the length first and then for the text, since the
 * system reports the size it needs when a buffer is too small.
 */
#include "os/FileSystem.h"

#include "os/Error.h"

#include <windows.h>

namespace vx::os::files {

namespace {
// Returns false so that callers can write "call || fsFail()", which records the error only when
// the call failed.
bool fsFail() {
    setLastError(::GetLastError());
    return false;
}

// A system text function asked first for its length with a one-character buffer, then for the
// text; empty when either answer does not fit.
template <typename Call> std::wstring fsSizedText(Call call) {
    wchar_t probe[1] = {};
    // Too small a buffer makes the call answer the needed size with the null: for "C:\Windows" the
    // probe gives 11, the buffer gets 12, and the second call answers 10, without the null.
    const UINT length = call(probe, 1);
    if (length == 0) {
        fsFail();
        return {};
    }
    std::wstring text(length + 1, L'\0');
    const UINT written = call(text.data(), static_cast<UINT>(text.size()));
    if (written == 0 || written >= text.size()) {
        fsFail();
        return {};
    }
    text.resize(written);
    return text;
}
} // namespace

bool copyFile(const std::wstring& from, const std::wstring& to, bool failIfExists) {
    return ::CopyFileW(from.c_str(), to.c_str(), failIfExists ? TRUE : FALSE) != 0 || fsFail();
}

bool moveFile(const std::wstring& from, const std::wstring& to) {
    return ::MoveFileW(from.c_str(), to.c_str()) != 0 || fsFail();
}

bool replaceFile(const std::wstring& from, const std::wstring& to) {
    // Without MOVEFILE_COPY_ALLOWED a move to another volume fails, whereas moveFile can copy a
    // file across.
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0 || fsFail();
}

bool deleteAtRestart(const std::wstring& path) {
    // A null target with this flag only registers the deletion, which needs administrator rights;
    // the file stays in place until the restart.
    return ::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != 0 || fsFail();
}

bool deleteFile(const std::wstring& path) {
    return ::DeleteFileW(path.c_str()) != 0 || fsFail();
}

bool createFolder(const std::wstring& path) {
    return ::CreateDirectoryW(path.c_str(), nullptr) != 0 || fsFail();
}

bool removeFolder(const std::wstring& path) {
    // Only an empty folder can be removed.
    return ::RemoveDirectoryW(path.c_str()) != 0 || fsFail();
}

bool exists(const std::wstring& path) {
    // Folders count as well. False can also mean that the attributes could not be read, which the
    // error code tells apart.
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || fsFail();
}

Handle openForAccessControl(const std::wstring& path) {
    // WRITE_DAC lets the caller change the access list through the handle, which the caller must
    // close.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ | WRITE_DAC, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fsFail();
        return invalidHandle();
    }
    return static_cast<Handle>(file);
}

Handle holdFile(const std::wstring& path) {
    // Sharing only reads keeps others from writing, deleting or renaming the file while the caller
    // holds the handle.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        fsFail();
        return invalidHandle();
    }
    return static_cast<Handle>(file);
}

bool isLink(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // False thus stands for both "not a link" and "not readable"; only the latter sets an error.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return fsFail();
    return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool isFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return fsFail();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::vector<Entry> findEntries(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<Entry> entries;
    std::wstring search = folder;
    // A separator is added only if missing, and not for an empty folder, where it would turn the
    // search to the root of the drive.
    if (!search.empty() && search.back() != L'\\' && search.back() != L'/')
        search += L'\\';
    search += pattern;
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW(search.c_str(), &data);
    // A pattern that matches nothing also ends here, so an empty list may come with a "not found"
    // code.
    if (find == INVALID_HANDLE_VALUE) {
        fsFail();
        return entries;
    }
    do {
        // The folder's entries for itself and its parent are dropped. The size is joined from two
        // 32-bit halves: high 1 and low 0 give 4294967296.
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back(
                {name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                 (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                 (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (::FindNextFileW(find, &data) != 0);
    ::FindClose(find);
    return entries;
}

bool readFile(const std::wstring& path, std::string& bytes) {
    // Sharing everything allows reading a file that others have open for writing or deletion.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return fsFail();
    // Cleared only once the file is open; if a later read fails, bytes holds the part read so far.
    bytes.clear();
    char chunk[65536];
    DWORD read = 0;
    bool ok = true;
    // A successful read of zero bytes marks the end of the file; a failed one leaves ok false.
    while ((ok = ::ReadFile(file, chunk, sizeof chunk, &read, nullptr) != 0) && read != 0)
        bytes.append(chunk, read);
    if (!ok)
        fsFail();
    ::CloseHandle(file);
    return ok;
}

bool isProgramFile(const std::wstring& path) {
    DWORD type = 0;
    if (GetBinaryTypeW(path.c_str(), &type))
        return true;
    setLastError(GetLastError());
    return false;
}

bool temporaryFolder(std::wstring& path) {
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    // A result above the buffer size is the size needed, with the null; otherwise it is the length
    // without it.
    if (length > buffer.size()) {
        buffer.assign(length, L'\0');
        length = ::GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    }
    // The value may grow between the two calls, so an answer that still does not fit counts as a
    // failure.
    if (length == 0 || length >= buffer.size())
        return fsFail();
    path.assign(buffer.data(), length);
    return true;
}

bool fullPathName(const std::wstring& path, std::wstring& full) {
    std::wstring buffer(1, L'\0');
    // The path is resolved as text against the current folder and need not exist. For "C:\a" the
    // first call answers 5 and the second 4.
    DWORD length = ::GetFullPathNameW(path.c_str(), 1, buffer.data(), nullptr);
    if (length > buffer.size()) {
        buffer.assign(length, L'\0');
        length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                    nullptr);
    }
    if (length == 0 || length >= buffer.size())
        return fsFail();
    full.assign(buffer.data(), length);
    return true;
}

std::wstring systemFolder(bool wow64) {
    if (wow64)
        return fsSizedText([](wchar_t* b, UINT n) { return ::GetSystemWow64DirectoryW(b, n); });
    return fsSizedText([](wchar_t* b, UINT n) { return ::GetSystemDirectoryW(b, n); });
}

std::wstring windowsFolder() {
    return fsSizedText([](wchar_t* b, UINT n) { return ::GetSystemWindowsDirectoryW(b, n); });
}

} // namespace vx::os::files
