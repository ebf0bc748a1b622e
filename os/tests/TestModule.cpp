// The module that the dynamic-library tests load: one plain entry, one that reports where the
// module itself lives, as code inside a library sees it, and handles made by its own copy of the
// platform layer.
#include "os/Event.h"
#include "os/Handle.h"
#include "os/Paths.h"
#include "os/Wait.h"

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

// An event made by the module's own copy of the platform layer, as the core makes the events of
// its transfers; and whether one is set, as that copy sees it.
extern "C" void* vxTestModuleCreateEvent() {
    return vx::os::createEvent(true, false, "");
}

extern "C" int vxTestModuleEventIsSet(void* event) {
    return vx::os::waitForSingleObject(static_cast<vx::os::Handle>(event), 0) == vx::os::WaitObject0
               ? 1
               : 0;
}

extern "C" int vxTestModuleCloseHandle(void* handle) {
    return vx::os::closeHandle(static_cast<vx::os::Handle>(handle)) ? 1 : 0;
}
