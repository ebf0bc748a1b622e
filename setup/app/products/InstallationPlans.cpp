/*
 * Builds the ordered lists of operations that install or remove products; nothing is changed while
 * a list is built. Both plans look up what is installed, then choose between the Windows Installer
 * and the cabinet way for each product. The order of the add calls is the order of the steps, so a
 * replaced product goes before its successor comes.
 */
#include "core/sys/text/StringUtils.h"
#include "setup/app/products/InstalledProducts.h"
#include "setup/app/products/InstallerOperations.h"
#include "setup/app/products/ProductRecords.h"

#include <algorithm>
#include <utility>

namespace vx::tk::installer {

OperationList InstalledProducts::planInstall(const std::wstring& cabinetPath,
                                             const std::string& upgradeCode,
                                             const std::string& productCode,
                                             const std::wstring& text, CommandRunner& runner) {
    OperationList list(runner);
    if (hasProduct(upgradeCode)) {
        const std::string old = productCodeOf(upgradeCode);
        if (isWindowsInstallerProduct(upgradeCode))
            list.addHideMsiEntry(old);
        else
            list.addUninstallCabProduct(old);
        // Balances the increment below when a product is replaced: a count of 3 goes to 2 and back
        // to 3, while a first install goes from 3 to 4.
        list.addDecrementCounter();
    }
    list.addInstallCabProduct(cabinetPath, text, productCode);
    list.addIncrementCounter();
    return list;
}

OperationList InstalledProducts::planUninstall(const std::string& upgradeCode,
                                               CommandRunner& runner) {
    OperationList list(runner);
    const bool removesCore = upgradeCode == CoreUpgradeCode;
    std::vector<std::string> upgradeCodes;
    if (removesCore) {
        for (const auto& [name, code] : GetProductsList(*products_))
            upgradeCodes.push_back(sys::toNarrow(code));
    } else {
        upgradeCodes.push_back(upgradeCode);
    }

    std::uint32_t removed = 0;
    for (const std::string& code : upgradeCodes) {
        if (!hasProduct(code))
            continue;
        // Only products that are really installed count, since the total is compared with the
        // product count below, which still includes them at planning time.
        ++removed;
        const std::string productCode = productCodeOf(code);
        if (isWindowsInstallerProduct(code)) {
            list.addUninstallMsi(productCode, silent_, true, true);
        } else {
            list.addUninstallCabProduct(productCode);
            list.addDecrementCounter();
        }
    }

    if (productCountIs(removed) && (!coreNotInstalledByPackage() || removesCore)) {
        for (const std::string& code : oldMsiProducts())
            list.addUninstallMsi(code, silent_, true, true);
        std::vector<std::pair<sys::PackedVersion, std::string>> byVersion;
        for (const auto& [code, version] : core_)
            byVersion.emplace_back(version, code);
        // Oldest first, so that the newest core version is removed last; equal versions keep the
        // order of core_.
        std::stable_sort(byVersion.begin(), byVersion.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        // With three core versions the first two are removed as package only with the restart
        // suppressed; the third is a full removal that follows suppressFinalRestart_.
        for (std::size_t i = 0; i < byVersion.size(); ++i) {
            const bool earlier = i + 1 < byVersion.size();
            list.addUninstallMsi(byVersion[i].second, silent_,
                                 earlier ? true : suppressFinalRestart_, earlier);
        }
    }

    // Only a removal by msiexec in last place may take the caller's choice of restart; when the
    // list ends in a counter step, the cast gives null and nothing changes.
    if (!list.operations().empty()) {
        if (auto* last = dynamic_cast<OperationUninstallMsi*>(list.operations().back().get()))
            last->setSuppressReboot(suppressFinalRestart_);
    }
    return list;
}

} // namespace vx::tk::installer
