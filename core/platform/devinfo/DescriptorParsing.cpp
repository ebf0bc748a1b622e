/*
 * Decodes the string and configuration descriptors that a USB device reports. The string function
 * expects the request header in front of the descriptor, while the configuration walk starts at
 * the descriptor itself. The walk finds the string indexes and leaves fetching each text to the
 * caller's function.
 */
#include "core/platform/devinfo/DescriptorParsing.h"

namespace vx::sys::win32::device {

namespace {

constexpr std::uint8_t stringDescriptorType = 3;
constexpr std::uint8_t interfaceDescriptorType = 4;
constexpr std::size_t configurationHeaderSize = 9;
constexpr std::size_t interfaceDescriptorSize = 9;

} // namespace

std::string stringDescriptorText(const std::uint8_t* answer, std::size_t returned) {
    // The two extra bytes are the descriptor's length and type, which are read next.
    if (answer == nullptr || returned < descriptorRequestHeaderSize + 2) {
        return {};
    }
    const std::uint8_t* descriptor = answer + descriptorRequestHeaderSize;
    const std::size_t length = descriptor[0];
    // The text "AB" has a length byte of 6, so exactly 18 bytes must have been returned.
    if (descriptor[1] != stringDescriptorType || length % 2 != 0 || length < 2 ||
        returned != length + descriptorRequestHeaderSize) {
        return {};
    }
    std::string text;
    for (std::size_t offset = 2; offset < length; offset += 2) {
        const unsigned unit = descriptor[offset] | (descriptor[offset + 1] << 8);
        text.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return text;
}

std::map<std::uint32_t, std::string>
interfaceNamesOf(const std::uint8_t* configuration, std::size_t size,
                 const std::function<std::string(std::uint8_t)>& readString) {
    std::map<std::uint32_t, std::string> names;
    if (configuration == nullptr || size < configurationHeaderSize ||
        configuration[0] < configurationHeaderSize) {
        return {};
    }
    // The declared total, low byte first, is capped by the bytes at hand, so the walk stays inside
    // the buffer.
    const std::size_t total =
        std::min<std::size_t>(size, configuration[2] | (configuration[3] << 8));
    std::uint32_t remaining = configuration[4];
    if (remaining == 0) {
        return names;
    }
    std::size_t offset = 0;
    while (offset < total && remaining > 0) {
        const std::size_t length = configuration[offset];
        // A length of 0 would never move the offset on, and a length of 1 leaves no type byte.
        if (length < 2 || offset + length > total) {
            return {};
        }
        const std::uint8_t* descriptor = configuration + offset;
        if (descriptor[1] == interfaceDescriptorType) {
            if (length < interfaceDescriptorSize) {
                return {};
            }
            // The declared count covers interfaces, not their alternate settings, so other
            // settings are stepped over without counting.
            if (descriptor[3] == 0) {
                --remaining;
                if (descriptor[8] != 0) {
                    names[descriptor[2]] = readString(descriptor[8]);
                }
            }
        }
        offset += length;
    }
    return remaining == 0 ? names : std::map<std::uint32_t, std::string>{};
}

} // namespace vx::sys::win32::device
