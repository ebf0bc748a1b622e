/*
 * Asks the host for a length, then for the characters, and narrows them to ASCII.
 */
#include "core/platform/usb/descriptors/StringDescriptorReader.h"

#include <vector>

namespace vx::sys::usb {

std::string hostTextToNarrow(const char16_t* text, std::size_t count) {
    std::string narrow;
    // Works per UTF-16 unit, so a character stored as a surrogate pair becomes two question marks.
    for (std::size_t i = 0; i < count && text[i] != 0; ++i)
        narrow += text[i] < 128 ? static_cast<char>(text[i]) : '?';
    return narrow;
}

std::string readStringDescriptor(const _MUXCOREDDI_USB& hostTable, void* hostDevice,
                                 std::uint8_t index) {
    if (index == 0)
        return {};
    std::uint16_t length = 0;
    std::int32_t result = hostTable.pfnGetStringDescriptor(hostDevice, index, nullptr, &length);
    if (result < 0)
        throw static_cast<_MUXCORE_STATUS>(result);
    std::vector<char16_t> buffer(std::size_t(length) + 1, 0);
    // The host may change this copy; the buffer's bound stays in length.
    std::uint16_t given = length;
    result = hostTable.pfnGetStringDescriptor(hostDevice, index, buffer.data(), &given);
    if (result < 0)
        throw static_cast<_MUXCORE_STATUS>(result);
    // Restores the terminator in case the host wrote over the last element.
    buffer[length] = 0;
    return hostTextToNarrow(buffer.data(), buffer.size());
}

} // namespace vx::sys::usb
