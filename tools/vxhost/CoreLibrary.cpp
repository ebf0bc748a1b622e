/*
 * Loads the core from a path and looks up both of its entries before building the object, so a
 * core that load() returns has the two functions to call. On success the object takes over the
 * library handle, and its destructor frees it.
 */
#include "tools/vxhost/CoreLibrary.h"

#include "os/DynamicLibrary.h"
#include "os/Error.h"
#include "os/Paths.h"

namespace vx::host {

std::unique_ptr<CoreLibrary> CoreLibrary::load(const std::string& path, std::string& error) {
    void* library = os::loadLibrary(path);
    if (library == nullptr) {
        error = "cannot load " + path + " (error " + std::to_string(os::lastError()) + ")";
        return nullptr;
    }
    void* initialize = os::findLibraryEntry(library, "muxcoreInitialize");
    void* unload = os::findLibraryEntry(library, "muxcoreUnload");
    if (initialize == nullptr || unload == nullptr) {
        // When both entries are missing, the message names only muxcoreInitialize.
        error = path + " lacks " + (initialize == nullptr ? "muxcoreInitialize" : "muxcoreUnload");
        os::freeLibrary(library);
        return nullptr;
    }
    auto core =
        std::make_unique<CoreLibrary>(reinterpret_cast<MuxcoreInitializeFunction>(initialize),
                                      reinterpret_cast<MuxcoreUnloadFunction>(unload));
    // Until here load() itself must free the handle when it fails; from here the object does.
    core->library_ = library;
    return core;
}

std::string CoreLibrary::besideProgram(std::string relative) {
    for (char& c : relative) {
        if (c == '/')
            c = os::pathSeparator();
    }
    const std::string program = os::executablePath();
    const std::size_t cut = program.find_last_of(os::pathSeparator());
    // A program path without a separator has no folder to cut out, so the relative path is
    // returned alone.
    return cut == std::string::npos ? relative : os::joinPath(program.substr(0, cut), relative);
}

CoreLibrary::~CoreLibrary() {
    os::freeLibrary(library_);
}

} // namespace vx::host
