#include "core/sys/settings/ConfigRoot.h"

#include "core/sys/win32/registry/RegistryValue.h"

namespace vx::sys {

std::wstring readConfigRoot() {
    using Traits = win32::registry::RegistryTraits<std::wstring>;
    // Read access is all a reader needs; asking for full access fails for every process that
    // may not write the machine's settings.
    constexpr std::uint32_t KeyRead = 0x20019;
    try {
        const win32::registry::RegistryKey<Traits> key(L"HKLM\\Software\\Vextrel", KeyRead);
        return win32::registry::RegistryValue<Traits>(key, L"ConfigRoot").readString();
    } catch (const win32::registry::RegistryException&) {
        return {};
    }
}

} // namespace vx::sys
