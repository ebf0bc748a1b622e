// Hub descriptor answers from arbitrary bytes: the first byte chooses between a string
// descriptor answer (request header included) and a configuration walk; string reads during the
// walk answer with the rest of the input as a string descriptor answer.
#include "core/platform/devinfo/DescriptorParsing.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::uint8_t* rest = data + 1;
    const std::size_t restSize = size - 1;
    namespace device = vx::sys::win32::device;
    if ((data[0] & 1) == 0) {
        const std::string text = device::stringDescriptorText(rest, restSize);
        // A text is only ever read from an answer of exactly its descriptor's size.
        if (!text.empty() &&
            text.size() * 2 + 2 + device::descriptorRequestHeaderSize != restSize) {
            std::abort();
        }
        return 0;
    }
    const auto names = device::interfaceNamesOf(
        rest, restSize, [&](std::uint8_t) { return device::stringDescriptorText(rest, restSize); });
    if (names.size() > 255) {
        std::abort();
    }
    return 0;
}
