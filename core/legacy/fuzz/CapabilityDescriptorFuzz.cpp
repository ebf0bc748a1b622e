// The capability descriptor an adapter sends: any bytes leave every field inside its tag's range
// or at the value it had.

#include "core/legacy/device/NazoCapabilities.h"
#include "core/sys/fuzz/FuzzSupport.h"

#include <cstdlib>

using namespace vx::nazo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vx::sys::fuzz::prepareInput();
    NazoCapabilities capabilities;
    const bool read = applyCapabilityDescriptor(capabilities, data, size);
    if (!read && size >= 3 && data[0] == 1 && data[1] == 0)
        std::abort();
    if (capabilities.modeRegisterSize < 11 || capabilities.modeRegisterSize > 16)
        std::abort();
    if (capabilities.maxWidth < 1 || capabilities.maxWidth > 2560 || capabilities.maxArea < 1 ||
        capabilities.maxArea > 4096000 || capabilities.diffMode > 3 ||
        capabilities.diffPadding > 15)
        std::abort();
    return 0;
}
