/*
 * Opens the registry subkey that belongs to a functionality number and reads text values from it,
 * turning registry failures into the reader's own exceptions so that callers can catch one base
 * class.
 */
#include "setup/support/win32/settings/PersistentSettingsReader.h"

#include "core/sys/win32/RegistryExceptions.h"
#include "os/Registry.h"

#include <map>

namespace vx::sys::win32::settings {

namespace {

const std::map<int, std::wstring>& persistReaderFunctionalities() {
    static const std::map<int, std::wstring> names = {
        {0, L"video"}, {1, L"audio"}, {2, L"ethernet"}, {3, L"pnp"}, {4, L"persistentDisplays"},
        {5, L"power"},
    };
    return names;
}

} // namespace

PersistentSettingsReader::PersistentSettingsReader(int functionality)
    : factory_(os::registry::KeyRead, nullptr, false) {
    // Looked up before the registry is touched, so an unknown number is told apart from settings
    // that are absent: 3 opens the subkey pnp, 6 throws here.
    const auto found = persistReaderFunctionalities().find(functionality);
    if (found == persistReaderFunctionalities().end())
        throw UnknownFunctionalityException();
    try {
        key_ = factory_.open(L"HKLM\\Software\\Vextrel.Persist").openSubKey(found->second);
    } catch (const registry::RegistryException&) {
        throw SettingsNotFoundException();
    }
}

// A missing value and one that cannot be read as text throw different kinds.
std::wstring PersistentSettingsReader::read(const std::wstring& valueName) const {
    if (!key_.hasValue(valueName))
        throw NotFoundException();
    try {
        return key_.value(valueName).asString();
    } catch (const registry::RegistryException&) {
        throw NotReadableException();
    }
}

} // namespace vx::sys::win32::settings
