#include "core/sys/win32/registry/RegistryTraits.h"

namespace vx::sys::win32::registry {

std::wstring RegistryTraits<std::wstring>::text(const std::vector<std::uint8_t>& data) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    // wchar_t is UTF-16 on Windows and UTF-32 elsewhere: pairs of surrogates become one
    // character where it is wider.
    std::wstring result;
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t point = units[i];
        if constexpr (sizeof(wchar_t) == 4) {
            if (point >= 0xD800 && point < 0xDC00 && i + 1 < units.size() &&
                units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
                point = 0x10000 + ((point - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                ++i;
            }
        }
        result.push_back(static_cast<wchar_t>(point));
    }
    return result;
}

std::string RegistryTraits<std::string>::text(const std::vector<std::uint8_t>& data) {
    std::string result;
    for (const std::uint8_t byte : data) {
        if (byte == 0)
            break;
        result.push_back(static_cast<char>(byte));
    }
    return result;
}

} // namespace vx::sys::win32::registry
