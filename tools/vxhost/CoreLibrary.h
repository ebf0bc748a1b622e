#pragma once
// The driver core as the host reaches it: its two exports, taken from a library loaded by path
// or from entries linked into the program itself (tests).

#include "core/entry/HostTables.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::host {

class CoreLibrary {
public:
    // Loads the library and finds both exports; null, with the reason in `error`, when either
    // fails.
    static std::unique_ptr<CoreLibrary> load(const std::string& path, std::string& error);
    // A library of the build tree the running program belongs to: `relative`, written with "/",
    // taken from the program's own folder.
    static std::string besideProgram(std::string relative);

    CoreLibrary(MuxcoreInitializeFunction initializeEntry, MuxcoreUnloadFunction unloadEntry)
        : initialize_(initializeEntry), unload_(unloadEntry) {}
    // Frees a loaded library; the core must have been unloaded.
    ~CoreLibrary();
    CoreLibrary(const CoreLibrary&) = delete;
    CoreLibrary& operator=(const CoreLibrary&) = delete;

    std::int32_t initialize(const _MUXCOREDDI_HOST* host, _MUXCOREDDI_ENTRY* entry) const {
        return initialize_(host, entry);
    }
    std::int32_t unload() const { return unload_(); }

private:
    void* library_ = nullptr;
    MuxcoreInitializeFunction initialize_;
    MuxcoreUnloadFunction unload_;
};

} // namespace vx::host
