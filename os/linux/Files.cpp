/*
 * File operations on native paths through POSIX calls, with failures reported as Windows error
 * codes in lastError(). The wide-string overloads convert their arguments to UTF-8 and hand over
 * to the narrow ones. Most failures pass through one helper that translates errno; cases where
 * Windows answers differently set their code directly.
 */
#include "os/Files.h"

#include "os/Error.h"
#include "os/linux/FileErrors.h"
#include "os/linux/Utf8Names.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::os {

namespace {
// Reads errno, so it must run straight after the failed call, before another call can change it.
bool fail() {
    setLastError(linux_backend::fileErrorOf(errno));
    return false;
}

// opendir rejects an empty path, so an empty folder is spelled as the current one.
std::string folderOrCurrent(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

// FindFirstFile's wildcards: "*" any run of characters, "?" any one, everything else itself.
bool matchesWildcard(const char* pattern, const char* name) {
    // The latest "*" and the place in the name where its run ends are remembered. On a mismatch
    // the run grows by one character and matching resumes behind the star: "*.txt" on "a.b.txt"
    // fails first at "b", then succeeds from the second dot. An earlier star never needs another
    // try.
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
    // Stars left over match an empty run, so "a*" accepts "a".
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
    // Creating an entry in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return fail();
    return true;
}

bool fileExists(const std::string& path) {
    // The test is a real open for reading, so a file that exists but may not be read also yields
    // false, with the matching error.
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

// An empty result can mean no match or an unreadable folder; only the latter sets lastError()
// here. Names come in readdir's order, unsorted.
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
        // stat follows links: a link to a folder is left out like a folder, and a link whose
        // target is missing is left out because stat fails.
        if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
            continue;
        names.push_back(name);
    }
    ::closedir(stream);
    return names;
}

bool deleteFile(const std::string& path) {
    struct stat status {};
    // lstat looks at the link itself, so a link to a folder can be deleted while a real folder is
    // refused. If lstat fails, unlink runs anyway and supplies the error.
    if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        setLastError(ErrorAccessDenied);
        return false;
    }
    if (::unlink(path.c_str()) != 0)
        return fail();
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    // The no-replace flag makes the check for an existing target and the rename one atomic step; a
    // taken name fails and keeps its content.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return fail();
    return true;
}

std::FILE* createNewFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // CREATE_NEW's answer for a name that is taken, a link included.
        if (errno == EEXIST || errno == ELOOP)
            setLastError(ErrorFileExists);
        else
            fail();
        return nullptr;
    }
    // On success the stream owns the descriptor, and fclose closes both.
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        // The error is recorded before close, which could overwrite errno.
        fail();
        ::close(fd);
    }
    return file;
}

} // namespace vx::os
