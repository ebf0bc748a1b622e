/*
 * Builds the stored bytes of each payload in its constructor, so that data and size later just
 * report on a finished buffer owned by the object.
 */
#include "core/sys/win32/registry/RegistryTypes.h"

#include "core/sys/text/Utf16Text.h"

namespace vx::sys::win32::registry {

// 0x12345678 is stored as 78 56 34 12 whatever the machine's byte order.
DWORDRegistryClass::DWORDRegistryClass(std::uint32_t number)
    : bytes_{static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
             static_cast<std::uint8_t>(number >> 16), static_cast<std::uint8_t>(number >> 24)} {}

StringRegistryClass::StringRegistryClass(const std::wstring& text) {
    bytes_ = utf16LeBytes(text);
    bytes_.insert(bytes_.end(), {0, 0});
}

MultiStringRegistryClass::MultiStringRegistryClass(const std::vector<std::string>& strings) {
    for (const std::string& text : strings) {
        // An embedded zero cuts the entry: "a\0b" adds just "a".
        const std::string entry = text.substr(0, text.find('\0'));
        if (entry.empty())
            continue;
        buffer_ += entry;
        buffer_.push_back('\0');
    }
}

} // namespace vx::sys::win32::registry
