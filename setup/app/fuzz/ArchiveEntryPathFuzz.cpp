#include "setup/app/ArchiveEntryPath.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    std::string path;
    if (!vx::tk::installer::archiveEntryPath("dest", name, path))
        return 0;
    // An accepted name stays below the destination: no climbing component, no drive.
    if (path.rfind("dest\\", 0) != 0 || path.find(':') != std::string::npos ||
        path.find('/') != std::string::npos)
        __builtin_trap();
    const std::string rest = "\\" + path.substr(5) + "\\";
    if (rest.find("\\..\\") != std::string::npos || rest.find("\\.\\") != std::string::npos ||
        rest.find("\\\\") != std::string::npos)
        __builtin_trap();
    return 0;
}
