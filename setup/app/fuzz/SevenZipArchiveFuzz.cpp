#include "setup/app/files/ArchiveExtraction.h"
#include "setup/app/fuzz/ArchiveFuzzWorld.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx::tk::installer;
    static fuzz::ArchiveFuzzWorld world;
    const std::wstring archive = std::wstring(fuzz::FuzzFolder) + L"\\input.7z";
    if (!world.prepare(archive, data, size))
        return 0;
    // A small block limit keeps every decoded block, and so every allocation, cheap.
    extractArchive(archive, fuzz::FuzzOutput, ArchiveLimits{1 << 20});
    world.check(L"input.7z");
    return 0;
}
