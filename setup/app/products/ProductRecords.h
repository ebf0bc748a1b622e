#pragma once
// Setup's own records of the products it installed, below HKLM\Software\Vextrel (machine values
// only): "Products" with "ProductCount" and one subkey per product ("UpgradeCode",
// "ProductCode", "Version", "ProductDir" for Windows Installer products), and "OldMsiProducts"
// with one subkey per hidden Windows Installer product.

#include "setup/app/products/CommandRunner.h"
#include "setup/app/products/EmptyDataStore.h"
#include "setup/app/products/MakerRegistry.h"
#include "setup/app/products/OperationList.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vx::tk::installer {

// (product name, upgrade code) of every recorded product but "DefaultProduct"; empty (logged)
// when the store cannot be read.
std::vector<std::pair<std::wstring, std::wstring>>
GetProductsList(sys::option::DataStore& products);

class InstalledProducts {
public:
    static constexpr std::uint32_t Silent = 2;
    static constexpr std::uint32_t SuppressFinalRestart = 4;

    InstalledProducts(const std::map<std::string, sys::PackedVersion>& coreProducts,
                      std::uint32_t flags);
    InstalledProducts(const InstalledProducts&) = delete;
    InstalledProducts& operator=(const InstalledProducts&) = delete;

    // The record whose "UpgradeCode" is exactly the code, or null.
    sys::option::DataStore* findProduct(const std::string& upgradeCode);
    bool hasProduct(const std::string& upgradeCode);
    // Of a recorded product only: a missing record is reported as an assertion failure and
    // gives empty text (false).
    std::string productCodeOf(const std::string& upgradeCode);
    bool isWindowsInstallerProduct(const std::string& upgradeCode);
    // "PackageInstalledCore" is "0".
    bool coreNotInstalledByPackage();
    // False for 0. Otherwise whether "ProductCount" (a REG_DWORD, or decimal text) is the
    // count; a value that is no number is reported as an assertion failure and gives false, and
    // one beyond 32 bits throws std::out_of_range.
    bool productCountIs(std::uint32_t count);
    std::vector<std::string> oldMsiProducts();

    // The installation of a product package as operations: the earlier installation of the
    // upgrade code, if recorded, hidden (a Windows Installer product) or removed and uncounted;
    // then the cabinet installed and counted. Planned from the records as they are now.
    OperationList planInstall(const std::wstring& cabinetPath, const std::string& upgradeCode,
                              const std::string& productCode, const std::wstring& text,
                              CommandRunner& runner = systemCommandRunner());
    // The removal of the upgrade code's product (of every recorded product for the core upgrade
    // code), and of the core software too when nothing recorded stays behind: the old Windows
    // Installer products, then the core versions oldest first, only the newest fully and with
    // the final restart as the flags ask.
    OperationList planUninstall(const std::string& upgradeCode,
                                CommandRunner& runner = systemCommandRunner());

    const std::map<std::string, sys::PackedVersion>& coreProducts() const { return core_; }
    bool silent() const { return silent_; }
    bool suppressFinalRestart() const { return suppressFinalRestart_; }

private:
    // Numbers are read as decimal text, so that a count kept as REG_DWORD reads as written.
    MakerRegistryStore root_{"Software\\Vextrel"};
    std::map<std::string, sys::PackedVersion> core_;
    sys::option::EmptyDataStore empty_;
    sys::option::DataStore* products_;
    bool silent_;
    bool suppressFinalRestart_;
};

// Marks the product's uninstall entry as a system component, which hides it from the list of
// programs; a missing entry or a failure changes nothing (logged).
void hideUninstallEntry(const std::wstring& productCode);

} // namespace vx::tk::installer
