/*
 * Finds and deletes entries of the system's list of installed programs by predicates that look at
 * one entry key at a time. A caller builds a test from a display name or a piece of the uninstall
 * command and passes it to the search, which hands back the first key accepted. The name lookup
 * and the removal both run that same search, so they agree on which entry is meant. An empty key
 * stands for no match, and registry exceptions from the walk or the deletion become a warning in
 * the log.
 */
#include "setup/support/cleaner/UninstallEntries.h"

#include "core/sys/logger/Logged.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "setup/support/win32/CaseFold.h"
#include "setup/support/win32/SystemFacts.h"

#include <algorithm>

namespace vx::tk::cleaner {

namespace {

using sys::win32::registry::RegistryException;
using sys::win32::registry::WideRegistryKey;
using sys::win32::registry::WideRegistryKeyFactory;
using sys::win32::registry::WideRegistryValue;

// Leaves the text untouched when the value is missing. A value that exists but cannot be read as a
// string throws, which ends the walk in findUninstallEntry.
bool entryText(const WideRegistryKey& key, const wchar_t* name, std::wstring& text) {
    if (!key.hasValue(name))
        return false;
    text = WideRegistryValue(key, name).asString();
    return true;
}

const sys::Logger::Logged& entriesLog() {
    static const sys::Logger::Logged log("UninstallEntries");
    return log;
}

} // namespace

std::uint32_t cleanerKeyAccess() {
    return 0xF003F | sys::win32::nativeRegistryViewFlag();
}

UninstallEntryTest displayNameEquals(const std::wstring& text) {
    return [text](const WideRegistryKey& key) {
        std::wstring name;
        return entryText(key, L"DisplayName", name) && name == text;
    };
}

UninstallEntryTest uninstallStringContains(const std::wstring& text) {
    return [text](const WideRegistryKey& key) {
        std::wstring command;
        // An empty search text has to be refused here: std::search finds an empty sequence at the
        // very start, so each entry with a non-empty command would match and could be deleted.
        if (text.empty() || !entryText(key, L"UninstallString", command))
            return false;
        const auto found =
            std::search(command.begin(), command.end(), text.begin(), text.end(),
                        [](wchar_t a, wchar_t b) { return sys::foldCase(a) == sys::foldCase(b); });
        return found != command.end();
    };
}

WideRegistryKey findUninstallEntry(const UninstallEntryTest& test) {
    try {
        const WideRegistryKeyFactory factory(cleanerKeyAccess());
        const auto entries = factory.open(UninstallKeyPath).subKeys();
        for (const WideRegistryKey& entry : entries->keys) {
            // The test runs inside the try block, so a registry exception from one entry ends the
            // whole search, and later entries are not looked at.
            if (test(entry))
                return entry;
        }
    } catch (const RegistryException& failure) {
        // An unreadable list of entries holds no entry of ours that could be acted on.
        VX_LOG_AT(entriesLog(), sys::Logger::Warn)
            << "the uninstall entries were not read: " << sys::toNarrow(failure.message());
    }
    return WideRegistryKey();
}

bool findUninstallEntryName(const UninstallEntryTest& test, std::wstring& name) {
    // The name is overwritten even when nothing matches: the empty key yields an empty name, which
    // is what the result reports.
    name = findUninstallEntry(test).name();
    return !name.empty();
}

bool removeUninstallEntry(const UninstallEntryTest& test) {
    const WideRegistryKey entry = findUninstallEntry(test);
    // An empty path is the sign of no match; without this return the deletion would be tried on a
    // key that refers to nothing.
    if (entry.path().empty())
        return false;
    try {
        entry.deleteKey();
        return true;
    } catch (const RegistryException& failure) {
        // An entry with sub-keys, or one the system keeps, stays.
        VX_LOG_AT(entriesLog(), sys::Logger::Warn)
            << "the uninstall entry " << sys::toNarrow(entry.name())
            << " was not deleted: " << sys::toNarrow(failure.message());
        return false;
    }
}

} // namespace vx::tk::cleaner
