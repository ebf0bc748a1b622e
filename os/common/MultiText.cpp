// A multi-string property value as both backends' seeded devices and the tests build it.

#include "os/DeviceTesting.h"

namespace vx::os::testing {

std::vector<std::uint8_t> multiText(const std::vector<std::string>& texts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& text : texts) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    bytes.push_back(0);
    return bytes;
}

} // namespace vx::os::testing
