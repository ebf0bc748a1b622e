#pragma once
// The Add/Remove Programs entries of the native registry view: the first entry a test accepts,
// and the removal of the maker's entries. Registry failures end the walk quietly: the entries
// are the system's record of what is installed, and a walk that cannot read them finds nothing.

#include "setup/support/registry/RegistryKeyFactory.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vx::tk::cleaner {

inline constexpr const wchar_t* UninstallKeyPath =
    L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// KEY_ALL_ACCESS with the native view bit under WOW64.
std::uint32_t cleanerKeyAccess();

using UninstallEntryTest = std::function<bool(const sys::win32::registry::WideRegistryKey&)>;

// The entry's "DisplayName" is exactly the text (letter case included).
UninstallEntryTest displayNameEquals(const std::wstring& text);
// The entry's "UninstallString" holds the text, in any letter case: Windows Installer writes its
// codes in upper case while the maker's tables hold them in lower case.
UninstallEntryTest uninstallStringContains(const std::wstring& text);

// The first entry, in enumeration order, that the test accepts; an empty key (no path, no
// handle) when none does or the entries cannot be read.
sys::win32::registry::WideRegistryKey findUninstallEntry(const UninstallEntryTest& test);
// The name of that entry (for a Windows Installer product its product code); false when none.
bool findUninstallEntryName(const UninstallEntryTest& test, std::wstring& name);

// Deletes the first entry the test accepts, when it has no sub-keys; false when nothing was
// deleted.
bool removeUninstallEntry(const UninstallEntryTest& test);

} // namespace vx::tk::cleaner
