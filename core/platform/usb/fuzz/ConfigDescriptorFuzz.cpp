// Arbitrary bytes as a device's configuration descriptor: the parse and the pipe lookup must
// stay within them and end.
#include "core/platform/usb/descriptors/ConfigDescriptorParser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> raw(data, data + size);
    const vx::sys::usb::ParsedConfigDescriptor parsed = vx::sys::usb::parseConfigDescriptor(raw);
    for (const auto& configuration : parsed.configurations) {
        for (const auto& settings : configuration.interfaces) {
            for (const auto& setting : settings) {
                for (const auto& endpoint : setting.endpoints)
                    vx::sys::usb::pipeIndexOf(raw, endpoint.address);
            }
        }
    }
    vx::sys::usb::pipeIndexOf(raw, size > 0 ? data[0] : 0);
    return 0;
}
