#include "core/sys/win32/registry/RegistryTypes.h"

namespace vx::sys::win32::registry {

DWORDRegistryClass::DWORDRegistryClass(std::uint32_t number)
    : bytes_{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
             static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)} {}

StringRegistryClass::StringRegistryClass(const std::wstring& text) {
    const auto addUnit = [this](std::uint32_t unit) {
        bytes_.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes_.push_back(static_cast<std::uint8_t>(unit >> 8));
    };
    for (const wchar_t c : text) {
        const auto point = static_cast<std::uint32_t>(c);
        if (point >= 0x10000 && point <= 0x10FFFF) {
            addUnit(0xD800 + ((point - 0x10000) >> 10));
            addUnit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            addUnit(point & 0xFFFF);
        }
    }
    addUnit(0);
}

MultiStringRegistryClass::MultiStringRegistryClass(const std::vector<std::string>& strings) {
    for (const std::string& text : strings) {
        const std::string entry = text.substr(0, text.find('\0'));
        if (entry.empty())
            continue;
        buffer_ += entry;
        buffer_.push_back('\0');
    }
}

} // namespace vx::sys::win32::registry
