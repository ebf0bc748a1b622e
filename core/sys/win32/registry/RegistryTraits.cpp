/*
 * Decodes raw value bytes into text, wide data as UTF-16 little-endian and narrow data byte by
 * byte.
 */
#include "core/sys/win32/registry/RegistryTraits.h"

#include "core/sys/text/Utf16Text.h"

namespace vx::sys::win32::registry {

std::wstring RegistryTraits<std::wstring>::text(const std::vector<std::uint8_t>& data) {
    return wideFromUtf16Le(data.data(), data.size(), Utf16Zero::EndsText);
}

std::string RegistryTraits<std::string>::text(const std::vector<std::uint8_t>& data) {
    std::string result;
    for (const std::uint8_t byte : data) {
        // The bytes 61 62 00 63 give "ab".
        if (byte == 0)
            break;
        result.push_back(static_cast<char>(byte));
    }
    return result;
}

} // namespace vx::sys::win32::registry
