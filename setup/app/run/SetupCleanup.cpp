/*
 * Hands the clean-up sequence its installer services: a query for the installed core version and
 * an uninstall of the core products. cleanUpEarlierSoftware makes the services for one call around
 * the caller's runner, which they refer to and do not own.
 */
#include "setup/app/run/SetupCleanup.h"

#include "setup/app/products/InstalledProducts.h"
#include "setup/app/products/InstallerApiLibrary.h"
#include "setup/app/products/ProductRecords.h"

namespace vx::app::setupInstall {

bool SetupInstallerServices::queryInstalledCoreVersion(sys::PackedVersion& version) {
    return tk::installer::getInstalledCoreVersion(version);
}

bool SetupInstallerServices::uninstallCoreProducts(bool wait, bool quiet, bool suppressReboot) {
    std::uint32_t flags = 0;
    // Each request adds its own bit, so with both false flags stays 0 and neither option is asked
    // for.
    if (quiet)
        flags |= tk::installer::InstalledProducts::Silent;
    if (suppressReboot)
        flags |= tk::installer::InstalledProducts::SuppressFinalRestart;
    tk::installer::InstalledProducts products(tk::installer::getCoreProducts(), flags);
    return products.planUninstall(tk::installer::CoreUpgradeCode, runner_).run(wait);
}

void cleanUpEarlierSoftware(tk::installer::CommandRunner& runner) {
    SetupInstallerServices services(runner);
    tk::cleaner::runCleanupSequence(services);
}

} // namespace vx::app::setupInstall
