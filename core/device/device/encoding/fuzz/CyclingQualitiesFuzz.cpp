// The "VX3CyclingQualities" text comes from the settings store: any bytes must give a list of at
// most one quality per piece and nothing else.

#include "core/device/device/encoding/EncoderOptions.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::uint8_t> qualities = vx::nazo::vx3::device::parseCyclingQualities(text);
    const auto pieces = static_cast<std::size_t>(std::count(text.begin(), text.end(), ',')) + 1;
    if (qualities.size() > pieces)
        std::abort();
    return 0;
}
