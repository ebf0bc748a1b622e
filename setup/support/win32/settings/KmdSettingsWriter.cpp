#include "setup/support/win32/settings/KmdSettingsWriter.h"

#include "core/sys/win32/RegistryExceptions.h"
#include "os/Registry.h"

namespace vx::sys::win32::settings {

KmdSettingsWriter::KmdSettingsWriter()
    : factory_(os::registry::KeyAllAccess, nullptr, false),
      keyPath_(L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vxkmd\\Device0") {
    if (!factory_.exists(keyPath_))
        throw NotFoundException();
}

void KmdSettingsWriter::setAddSources(std::uint32_t number) const {
    write(L"AddSources", number);
}

void KmdSettingsWriter::setForceBasicModeVideo(std::uint32_t number) const {
    write(L"ForceBasicModeVideo", number);
}

void KmdSettingsWriter::write(const std::wstring& valueName, std::uint32_t number) const {
    // A value that could not be stored is a failure too: the driver would start without it.
    try {
        factory_.open(keyPath_).createValue(valueName, number);
    } catch (const registry::RegistryException&) {
        throw CannotWriteException();
    }
}

} // namespace vx::sys::win32::settings
