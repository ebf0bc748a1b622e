/*
 * Deletes the maker's core key in the 32-bit and then the 64-bit registry view, sparing the target
 * when the key is a symbolic link. In each view the key is opened as a link, loses its link value,
 * then its subkeys, and goes last itself. A failure to open it or to delete the link value is
 * logged and ends the work on that view only.
 */
#include "setup/support/cleaner/RemoveCoreKeyLink.h"

#include "core/sys/logger/Logged.h"
#include "os/Error.h"
#include "os/Registry.h"
#include "setup/support/registry/RegistryKeyFactory.h"

#include <cstdint>

namespace vx::tk::installer {

namespace {

// The same key twice, relative to the hive and with the hive's name; both must change together.
constexpr wchar_t CoreSubKey[] = L"SOFTWARE\\Vextrel\\Core";
constexpr wchar_t CorePath[] = L"HKLM\\SOFTWARE\\Vextrel\\Core";

const sys::Logger::Logged& linkLogger() {
    static const sys::Logger::Logged logger("vx::tk::installer::RemoveCoreKeyLink");
    return logger;
}

void removeInView(std::uint32_t view) {
    const std::uint32_t access = os::registry::KeyAllAccess | view;
    os::registry::OwnedKey link;
    const std::uint32_t opened =
        os::registry::openLinkKeyWide(os::registry::hiveKey(os::registry::Hive::LocalMachine),
                                      CoreSubKey, access, link.receive());
    if (opened == os::ErrorFileNotFound)
        return;
    if (opened != os::ErrorSuccess) {
        // What cannot be opened as a link may be one: opening it the ordinary way would reach
        // the target.
        VX_LOG_AT(linkLogger(), sys::Logger::Warn)
            << "core key not opened (view " << std::hex << view << std::dec << "): err=" << opened
            << "; left as it is";
        return;
    }
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // Only the value's presence matters, so no data is fetched. An ordinary key has none and goes
    // straight on to its subkeys.
    if (os::registry::queryValueWide(link.get(), os::registry::SymbolicLinkValueName, &type,
                                     nullptr, &size) == os::ErrorSuccess) {
        const std::uint32_t deleted =
            os::registry::deleteValueWide(link.get(), os::registry::SymbolicLinkValueName);
        if (deleted != os::ErrorSuccess) {
            VX_LOG_AT(linkLogger(), sys::Logger::Warn)
                << "the core key's link value not deleted: err=" << deleted
                << "; its target is left as it is";
            return;
        }
    }
    // Only now may the key be opened by its path: with the link value in place, the path would
    // lead to the target, whose subkeys would be deleted. The access carries the view, so both
    // ways reach the same key.
    const sys::win32::registry::WideRegistryKeyFactory factory(access);
    if (factory.exists(CorePath)) {
        const auto children = factory.open(CorePath).subKeys();
        for (const auto& child : children->keys)
            child.deleteKeyTree(nullptr);
    }
    // Comes after the subkeys, because Windows does not delete a key that still has some.
    if (const std::uint32_t status = os::registry::deleteKeyObject(link.get())) {
        VX_LOG_AT(linkLogger(), sys::Logger::Warn)
            << "core key not deleted: status " << std::hex << status << std::dec;
    }
}

} // namespace

void removeCoreKeyLink() {
    // On 32-bit Windows both views are the same key, gone after the first pass.
    removeInView(os::registry::KeyWow64_32Key);
    removeInView(os::registry::KeyWow64_64Key);
}

} // namespace vx::tk::installer
