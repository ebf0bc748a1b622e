#pragma once
// What Windows Installer knows of the installed products: the related products of an upgrade
// code, their versions and the installed versions of the core product, and where the core
// software lives.

#include "setup/support/cleaner/ProductIdentities.h"
#include "setup/support/win32/PackedVersion.h"

#include <map>
#include <string>
#include <vector>

namespace vx::tk::installer {

// The core product's upgrade code, shared by all its versions, the one the clean-up knows.
inline constexpr const char* CoreUpgradeCode = cleaner::config::CoreUpgradeCodeText;
inline constexpr const wchar_t* CoreFolderName = L"Vextrel Core Software";
inline constexpr const wchar_t* UninstallKeyPrefix =
    L"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Every installed product of the upgrade code, in Windows Installer's order; the first failing
// enumeration ends the list.
std::vector<std::string> getRelatedProducts(const std::string& upgradeCode);
std::vector<std::wstring> getRelatedProducts(const std::wstring& upgradeCode);
std::vector<std::string> getCoreRelatedProducts();

// The product's "VersionString" as four numbers, each at most 65535.
bool getProductVersion(const std::wstring& productCode, sys::PackedVersion& version);

// The installed core products by product code; a product whose version cannot be read is left
// out (logged).
std::map<std::string, sys::PackedVersion> getCoreProducts();

// ProgramW6432, else ProgramFiles, else C:\Program Files.
std::wstring getProgramFilesPath();
// The core software's folder from an installation folder: without one trailing "\", and the
// parent when it ends in a version folder (a last character that is a digit); empty (or "\")
// gives <program files>\Vextrel Core Software.
std::wstring getCoreInstallFolder(const std::wstring& folder);

} // namespace vx::tk::installer
