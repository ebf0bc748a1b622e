#include "os/Files.h"

#include "os/Error.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::os {

namespace {
std::uint32_t win32ErrorOf(int error) {
    switch (error) {
    case ENOENT:
        return ErrorFileNotFound;
    case ENOTDIR:
        return ErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ErrorAccessDenied;
    case EEXIST:
    case ENOTEMPTY:
        return ErrorAlreadyExists;
    case ENAMETOOLONG:
        return ErrorInvalidName;
    case ENOMEM:
        return ErrorNotEnoughMemory;
    default:
        return ErrorGenFailure;
    }
}

bool fail() {
    setLastError(win32ErrorOf(errno));
    return false;
}

std::string folderOrCurrent(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

void appendUtf8(std::string& text, std::uint32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::string toUtf8(const std::wstring& wide) {
    std::string text;
    for (const wchar_t c : wide)
        appendUtf8(text, static_cast<std::uint32_t>(c));
    return text;
}

int continuationCount(unsigned char lead) {
    if (lead < 0x80)
        return 0;
    if ((lead >> 5) == 0x6)
        return 1;
    if ((lead >> 4) == 0xE)
        return 2;
    if ((lead >> 3) == 0x1E)
        return 3;
    return -1;
}

// Bytes that are not valid UTF-8 come back as one character each of the same value.
std::wstring fromUtf8(const std::string& text) {
    std::wstring wide;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = continuationCount(lead);
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        std::uint32_t code = valid ? (lead & (0x7Fu >> extra)) : lead;
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            wide += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        wide += static_cast<wchar_t>(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return wide;
}

// FindFirstFile's wildcards: "*" any run of characters, "?" any one, everything else itself.
bool matchesWildcard(const char* pattern, const char* name) {
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || *pattern == *name) {
            ++pattern;
            ++name;
        } else if (starPattern != nullptr) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}
} // namespace

bool canAddFilesTo(const std::string& folder) {
    if (folder.empty()) {
        setLastError(ErrorPathNotFound);
        return false;
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0)
        return fail();
    if (!S_ISDIR(status.st_mode)) {
        setLastError(ErrorPathNotFound);
        return false;
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return fail();
    return true;
}

bool fileExists(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return fail();
    ::close(descriptor);
    return true;
}

bool fileExists(const std::wstring& path) {
    return fileExists(toUtf8(path));
}

std::vector<std::wstring> listFiles(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    for (const std::string& name : listFiles(toUtf8(folder), toUtf8(pattern)))
        names.push_back(fromUtf8(name));
    return names;
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    const std::string directory = folderOrCurrent(folder);
    DIR* stream = ::opendir(directory.c_str());
    if (stream == nullptr) {
        fail();
        return names;
    }
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (!matchesWildcard(pattern.c_str(), name.c_str()))
            continue;
        struct stat status {};
        const std::string path = directory + "/" + name;
        if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
            continue;
        names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

bool deleteFile(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        setLastError(ErrorAccessDenied);
        return false;
    }
    if (::unlink(path.c_str()) != 0)
        return fail();
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return fail();
    return true;
}

} // namespace vx::os
