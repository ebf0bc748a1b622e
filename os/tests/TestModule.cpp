// The module that the dynamic-library tests load: one plain entry, and one that reports where
// the module itself lives, as code inside a library sees it.
#include "os/Paths.h"

#include <cstring>

extern "C" int vxTestModuleAnswer() {
    return 42;
}

// Copies the module's own path with its terminator; the length, or -1 when it does not fit.
extern "C" int vxTestModulePath(char* buffer, int size) {
    const std::string path = vx::os::modulePath();
    if (size < 0 || path.size() >= static_cast<std::size_t>(size))
        return -1;
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<int>(path.size());
}
