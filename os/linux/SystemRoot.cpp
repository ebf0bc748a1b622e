/*
 * Works out the state directory anew at each call, a root set by setSystemRoot going before the
 * environment, and creates directory paths.
 */
#include "os/linux/SystemRoot.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace vx::os::linux_backend {

namespace {
std::mutex rootLock;
std::string chosenRoot;

std::string environmentRoot() {
    // A variable that is set but empty counts as unset, here and below.
    if (const char* root = std::getenv("VX_SYSTEM_ROOT"); root != nullptr && *root != '\0')
        return root;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0')
        return std::string(state) + "/vextrel";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : "/tmp") + "/.local/state/vextrel";
}
} // namespace

std::string systemRoot() {
    std::lock_guard guard(rootLock);
    return chosenRoot.empty() ? environmentRoot() : chosenRoot;
}

std::string setSystemRoot(const std::string& path) {
    std::lock_guard guard(rootLock);
    // The old value may be empty; passing it back restores the environment's choice.
    return std::exchange(chosenRoot, path);
}

bool makeDirectories(const std::string& path) {
    // For /a/b the search from index 1 skips the leading slash: /a is made first, then, with slash
    // at npos, the whole path.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

} // namespace vx::os::linux_backend
