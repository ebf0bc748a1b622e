#include "setup/app/files/CabFile.h"
#include "setup/app/fuzz/ArchiveFuzzWorld.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vx::tk::installer;
    static fuzz::ArchiveFuzzWorld world;
    const std::wstring archive = std::wstring(fuzz::FuzzFolder) + L"\\input.cab";
    if (!world.prepare(archive, data, size))
        return 0;
    try {
        CabFile cab(archive);
        cab.extract(fuzz::FuzzOutput, {});
    } catch (const CabFile::Exception&) {
        // Only a second instance or a failed context throws, neither of which input causes.
        __builtin_trap();
    }
    world.check(L"input.cab");
    return 0;
}
