#include "setup/app/payload/InstallerExtendedProperties.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vx::app::setupInstall::InstallerExtendedProperties properties(data, size);
    // Every entry read must have come from inside the input.
    if (properties.entries.size() * 4 > size)
        __builtin_trap();
    return 0;
}
