// A stand-in for the core product's installer API library. Its behaviour comes from the
// environment variable VX_STANDIN_API ("init-fails", "no-version"), and it appends one line per
// call to the file VX_STANDIN_API_LOG names.

#include "os/LibraryExport.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool standInMode(const char* mode) {
    const char* chosen = std::getenv("VX_STANDIN_API");
    return chosen != nullptr && std::strcmp(chosen, mode) == 0;
}

void standInRecord(const char* line) {
    if (const char* path = std::getenv("VX_STANDIN_API_LOG")) {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", line);
            std::fclose(file);
        }
    }
}

} // namespace

extern "C" {

VX_LIBRARY_EXPORT int vxInitialise() {
    standInRecord("vxInitialise");
    return standInMode("init-fails") ? 0 : 1;
}

VX_LIBRARY_EXPORT int vxUninitialise() {
    standInRecord("vxUninitialise");
    return 1;
}

VX_LIBRARY_EXPORT int vxGetInstalledProductVersion(const wchar_t*, std::uint64_t* version) {
    standInRecord("vxGetInstalledProductVersion");
    if (standInMode("no-version"))
        return 0;
    *version = (std::uint64_t(8) << 48) | (std::uint64_t(644) << 16);
    return 1;
}

VX_LIBRARY_EXPORT int vxSetSoftwareRequiresReboot(std::int32_t key, int required) {
    char line[64];
    std::snprintf(line, sizeof line, "vxSetSoftwareRequiresReboot %08X %d",
                  static_cast<unsigned>(key), required);
    standInRecord(line);
    return 1;
}

} // extern "C"
