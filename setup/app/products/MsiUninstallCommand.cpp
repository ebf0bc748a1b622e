#include "setup/app/products/MsiUninstallCommand.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/registry/RegistryKey.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "os/Registry.h"
#include "setup/app/products/SystemProgram.h"
#include "setup/support/win32/PathText.h"

namespace vx::tk::installer::uninstall {

namespace {

// The core software's product code, empty when it cannot be read.
std::wstring uninstallCoreProductCode() {
    using Key =
        sys::win32::registry::RegistryKey<sys::win32::registry::RegistryTraits<std::wstring>>;
    using Value = sys::win32::registry::RegistryValue<Key::Traits>;
    try {
        // The native view: a 32-bit Setup on 64-bit Windows would read the 32-bit programs'
        // copy of the key otherwise, where the 64-bit core software writes nothing. 32-bit
        // Windows ignores the flag.
        const Key key(L"HKLM\\Software\\Vextrel\\Core", 0xF003F | os::registry::KeyWow64_64Key);
        return Value(key, L"GUID").asString();
    } catch (const sys::SystemErrorCodeException& error) {
        static const sys::Logger::Logged logger(
            "CreateMsiUninstallCommand", "vx::tk::installer::uninstall::CreateMsiUninstallCommand");
        VX_LOG_AT(logger, sys::Logger::Warn)
            << "cannot read the core product code: " << sys::toNarrow(error.message());
        return {};
    }
}

} // namespace

std::wstring CreateMsiUninstallCommand(const std::wstring& productCode, bool silent,
                                       const std::wstring& extraProperties,
                                       const std::wstring& logFolder) {
    std::wstring command =
        systemProgram(L"msiexec.exe") + L" " + (silent ? L"/qn" : L"/qb") + L" /x " + productCode;
    if (!logFolder.empty()) {
        const std::wstring prefix = productCode == uninstallCoreProductCode() ? L"VXC" : L"VXP";
        command += L" /lv \"" + sys::makeUniqueFilePath(logFolder, prefix, L"LOG") + L"\"";
    }
    return command + L" " + extraProperties;
}

} // namespace vx::tk::installer::uninstall
