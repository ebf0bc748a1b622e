#include "setup/app/products/CoreRegistry.h"

#include "os/Error.h"
#include "os/Registry.h"
#include "setup/app/products/MakerRegistry.h"
#include "setup/support/win32/RegistryUtilities.h"
#include "setup/support/win32/SystemFacts.h"

#include <vector>

namespace vx::tk::installer {

namespace {

constexpr int CoreRegistryMaximumQueries = 5;

// UTF-16 little-endian bytes of the registry's wide functions as wide text, up to the first
// zero character.
std::wstring coreRegistryText(const std::vector<std::uint8_t>& bytes, std::uint32_t size) {
    std::u16string units;
    for (std::uint32_t at = 0; at + 1 < size; at += 2) {
        const char16_t unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (unit == 0)
            break;
        units += unit;
    }
    std::wstring text;
    for (std::size_t at = 0; at < units.size(); ++at) {
        const char32_t unit = units[at];
        if constexpr (sizeof(wchar_t) == 4) {
            if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < units.size() &&
                units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
                text += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) +
                                             (char32_t(units[at + 1]) - 0xDC00));
                ++at;
                continue;
            }
        }
        text += static_cast<wchar_t>(unit);
    }
    return text;
}

std::vector<std::uint8_t> coreRegistryBytes(const std::wstring& text) {
    std::vector<std::uint8_t> bytes;
    auto push = [&bytes](char32_t unit) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8 & 0xFF));
    };
    for (const wchar_t character : text) {
        const auto code = static_cast<char32_t>(character);
        if (code > 0xFFFF) {
            push(0xD800 + ((code - 0x10000) >> 10));
            push(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            push(code);
        }
    }
    push(0);
    return bytes;
}

} // namespace

std::wstring coreKeyPath() {
    return std::wstring(L"SOFTWARE\\Vextrel\\") + CoreVersionText + L"\\Core";
}

std::wstring volatileCoreKeyPath() {
    return coreKeyPath() + L"\\Volatile";
}

std::uint32_t readRegistryString(const std::wstring& subKey, const std::wstring& name,
                                 std::wstring& value) {
    os::registry::Key key = nullptr;
    std::uint32_t result = os::registry::openKeyWide(
        os::registry::hiveKey(os::registry::Hive::LocalMachine), subKey,
        os::registry::KeyRead | sys::win32::nativeRegistryViewFlag(), key);
    if (result != 0)
        return result;
    std::vector<std::uint8_t> data(sizeof(wchar_t));
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    for (int query = 0; query < CoreRegistryMaximumQueries; ++query) {
        size = static_cast<std::uint32_t>(data.size());
        result = os::registry::queryValueWide(key, name, &type, data.data(), &size);
        if (result != os::ErrorMoreData)
            break;
        // As many characters as the reported bytes, and one more.
        data.resize((std::size_t(size) + 1) * 2);
    }
    os::registry::closeKey(key);
    if (result != 0)
        return result;
    if (type != os::registry::RegSz)
        return os::ErrorInvalidData;
    value = coreRegistryText(data, size);
    return 0;
}

std::uint32_t readCoreValue(const std::wstring& name, std::wstring& value) {
    return readRegistryString(coreKeyPath(), name, value);
}

std::uint32_t readVolatileCoreValue(const std::wstring& name, std::wstring& value) {
    return readRegistryString(volatileCoreKeyPath(), name, value);
}

std::uint32_t writeVolatileCoreValue(const std::wstring& name, const std::wstring& value) {
    os::registry::Key key = nullptr;
    std::uint32_t result = sys::win32::createVolatileKey(
        os::registry::hiveKey(os::registry::Hive::LocalMachine), coreKeyPath(), L"Volatile",
        os::registry::KeySetValue | sys::win32::nativeRegistryViewFlag(), key);
    if (result != 0)
        return result;
    const std::vector<std::uint8_t> bytes = coreRegistryBytes(value);
    result = os::registry::setValueWide(key, name, os::registry::RegSz, bytes.data(),
                                        static_cast<std::uint32_t>(bytes.size()));
    os::registry::closeKey(key);
    return result;
}

} // namespace vx::tk::installer
