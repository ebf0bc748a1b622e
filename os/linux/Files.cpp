#include "os/Files.h"

#include "os/Error.h"
#include "os/linux/Utf8Names.h"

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
    return fileExists(linux_backend::utf8Name(path));
}

std::vector<std::wstring> listFiles(const std::wstring& folder, const std::wstring& pattern) {
    std::vector<std::wstring> names;
    for (const std::string& name :
         listFiles(linux_backend::utf8Name(folder), linux_backend::utf8Name(pattern)))
        names.push_back(linux_backend::wideName(name));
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

bool createNewFile(const std::string& path, const void* data, std::size_t size) {
    // O_EXCL refuses any existing entry, a dangling link included; O_NOFOLLOW keeps a link in
    // the last component from being followed on systems where O_EXCL alone would not.
    const int file =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (file < 0) {
        if (errno == EEXIST || errno == ELOOP) {
            setLastError(ErrorFileExists);
            return false;
        }
        return fail();
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t written = 0;
    while (written < size) {
        const ssize_t count = ::write(file, bytes + written, size - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int error = errno;
            ::close(file);
            ::unlink(path.c_str());
            errno = error;
            return fail();
        }
        written += static_cast<std::size_t>(count);
    }
    if (::close(file) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        errno = error;
        return fail();
    }
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return fail();
    return true;
}

} // namespace vx::os
