/*
 * Finds the running program's file, the file of the module holding this code, and the temporary
 * folder, which always ends in a slash.
 */
#include "os/Paths.h"

#include "os/Error.h"

#include "os/linux/LibraryFaults.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace vx::os {

char pathSeparator() {
    return '/';
}

std::string executablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = linux_backend::executablePathFails()
                               ? -1
                               : ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) {
        setLastError(ErrorFileNotFound);
        return {};
    }
    // readlink writes no terminator, so the length it returned marks the end.
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string modulePath() {
    Dl_info info{};
    static const int anchor = 0;
    // The address of an object in this module leads dladdr to the file it was loaded from.
    if (::dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) {
        setLastError(ErrorModNotFound);
        return {};
    }
    char resolved[PATH_MAX];
    // A path that cannot be resolved is returned as the loader knows it.
    if (::realpath(info.dli_fname, resolved) == nullptr)
        return info.dli_fname;
    return resolved;
}

std::string temporaryPath() {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
    if (path.back() != '/')
        path += '/';
    return path;
}

} // namespace vx::os
