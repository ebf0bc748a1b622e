/*
 * Exchanges string values with the core product's installer through the versioned core key and its
 * volatile subkey. Reads share readRegistryString, and both directions add the same view flag, so
 * a value written here is found again by readVolatileCoreValue.
 */
#include "setup/app/products/CoreRegistry.h"

#include "core/sys/text/Utf16Text.h"
#include "os/Error.h"
#include "os/Registry.h"
#include "setup/app/products/MakerRegistry.h"
#include "setup/support/win32/RegistryUtilities.h"
#include "setup/support/win32/SystemFacts.h"

#include <vector>

namespace vx::tk::installer {

namespace {

constexpr int CoreRegistryMaximumQueries = 5;

} // namespace

std::wstring coreKeyPath() {
    return std::wstring(L"SOFTWARE\\Vextrel\\") + CoreVersionText + L"\\Core";
}

std::wstring volatileCoreKeyPath() {
    return coreKeyPath() + L"\\Volatile";
}

std::uint32_t readRegistryString(const std::wstring& subKey, const std::wstring& name,
                                 std::wstring& value) {
    os::registry::OwnedKey key;
    std::uint32_t result = os::registry::openKeyWide(
        os::registry::hiveKey(os::registry::Hive::LocalMachine), subKey,
        os::registry::KeyRead | sys::win32::nativeRegistryViewFlag(), key.receive());
    if (result != 0)
        return result;
    std::vector<std::uint8_t> data(sizeof(wchar_t));
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // The buffer starts at one character and grows on demand: a value of 8 bytes fails the first
    // query, the buffer becomes (8 + 1) * 2 = 18 bytes, and the second query fits. The value may
    // grow between queries, so the tries are bounded; after the fifth the more-data error is
    // returned.
    for (int query = 0; query < CoreRegistryMaximumQueries; ++query) {
        size = static_cast<std::uint32_t>(data.size());
        result = os::registry::queryValueWide(key.get(), name, &type, data.data(), &size);
        if (result != os::ErrorMoreData)
            break;
        // As many characters as the reported bytes, and one more.
        data.resize((std::size_t(size) + 1) * 2);
    }
    key.reset();
    if (result != 0)
        return result;
    // Expandable strings are refused too, as their variables would stay unexpanded.
    if (type != os::registry::RegSz)
        return os::ErrorInvalidData;
    value = sys::wideFromUtf16Le(data.data(), size, sys::Utf16Zero::EndsText);
    return 0;
}

std::uint32_t readCoreValue(const std::wstring& name, std::wstring& value) {
    return readRegistryString(coreKeyPath(), name, value);
}

std::uint32_t readVolatileCoreValue(const std::wstring& name, std::wstring& value) {
    return readRegistryString(volatileCoreKeyPath(), name, value);
}

std::uint32_t writeVolatileCoreValue(const std::wstring& name, const std::wstring& value) {
    os::registry::OwnedKey key;
    std::uint32_t result = sys::win32::createVolatileKey(
        os::registry::hiveKey(os::registry::Hive::LocalMachine), coreKeyPath(), L"Volatile",
        os::registry::KeySetValue | sys::win32::nativeRegistryViewFlag(), key.receive());
    if (result != 0)
        return result;
    std::vector<std::uint8_t> bytes = sys::utf16LeBytes(value);
    // A REG_SZ value is stored with its terminating zero, which the size counts: "ab" becomes 4 +
    // 2 = 6 bytes.
    bytes.insert(bytes.end(), {0, 0});
    return os::registry::setValueWide(key.get(), name, os::registry::RegSz, bytes.data(),
                                      static_cast<std::uint32_t>(bytes.size()));
}

} // namespace vx::tk::installer
