// The reader of device configuration files (.ncf): any bytes either give configurations whose
// every field came from inside the file, give nothing, or throw the reader's parse errors.

#include "core/legacy/device/NazoConfiguration.h"
#include "core/sys/fuzz/FuzzSupport.h"

#include <cstdlib>
#include <stdexcept>

using namespace vx::nazo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vx::sys::fuzz::prepareInput();
    NazoConfigurationList list;
    list.nextIndex = 5;
    try {
        parseConfigurationData(list, data, size);
    } catch (const std::runtime_error&) {
        // A malformed file leaves the list as it was.
        if (!list.configurations.empty() || list.nextIndex != 5)
            std::abort();
        return 0;
    }
    if (list.nextIndex != 5 + static_cast<std::int32_t>(list.configurations.size()))
        std::abort();
    for (const NazoConfiguration& configuration : list.configurations) {
        if (configuration.values.size() != configuration.clocks.size())
            std::abort();
        if (configuration.bitStream && configuration.bitStream->size() > size)
            std::abort();
        try {
            const BitStream patched = patchedBitStream(configuration);
            if (patched.size() != configuration.bitStream->size())
                std::abort();
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}
