#pragma once
// The removal of what earlier installations left, run once after the payload is unpacked and
// before anything is installed, with what it needs of the installer application: the installed
// core version and the removal of the installed core products.

#include "setup/app/products/CommandRunner.h"
#include "setup/support/cleaner/CleanupSequence.h"

namespace vx::app::setupInstall {

class SetupInstallerServices final : public tk::cleaner::IInstallerServices {
public:
    explicit SetupInstallerServices(tk::installer::CommandRunner& runner) : runner_(runner) {}

    bool queryInstalledCoreVersion(sys::PackedVersion& version) override;
    bool uninstallCoreProducts(bool wait, bool quiet, bool suppressReboot) override;

private:
    tk::installer::CommandRunner& runner_;
};

// The clean-up sequence of the installer support over SetupInstallerServices.
void cleanUpEarlierSoftware(tk::installer::CommandRunner& runner);

} // namespace vx::app::setupInstall
