#include "core/sys/settings/ConfigRoot.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/registry/RegistryValue.h"

namespace vx::sys {

std::wstring readConfigRoot() {
    using Traits = win32::registry::RegistryTraits<std::wstring>;
    // Read access is all a reader needs; asking for full access fails for every process that
    // may not write the machine's settings.
    constexpr std::uint32_t KeyRead = 0x20019;
    try {
        const win32::registry::RegistryKey<Traits> key(L"HKLM\\Software\\Vextrel", KeyRead);
        return win32::registry::RegistryValue<Traits>(key, L"ConfigRoot").asString();
    } catch (const win32::registry::RegistryException& failure) {
        // No key or no value is the usual case of a machine without a configuration root.
        constexpr std::uint32_t NotFound = 2;
        static const Logger::Logged logger("ConfigRoot");
        VX_LOG_AT(logger, failure.getErrorCode() == NotFound ? Logger::Verbose : Logger::Error)
            << "no configuration root: \"ConfigRoot\" not read: " << toNarrow(failure.message());
        return {};
    }
}

} // namespace vx::sys
