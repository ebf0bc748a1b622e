#pragma once
// Setup from its command line to its exit code: rights, single instance and system checks, the
// comparison of what is installed with what the payload carries, the payload unpacked, earlier
// installations cleaned up, the installers run, and the restart, the page or the restart request
// that ends a run.

#include "setup/app/files/HeldFile.h"
#include "setup/app/run/Installer.h"
#include "setup/app/run/SetupContext.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::app::setupInstall {

enum SetupExitCode : int {
    ExitSuccess = 0,
    ExitFailure = 1,
    ExitNotAdministrator = 5,
    ExitUnsupportedSystem = 1633,
    ExitRestartRequired = 3010,
    ExitUpToDate = 15622,
};

// The core package version this Setup carries.
inline constexpr sys::PackedVersion UpdateVersion{8, 0, 644, 0};

// String 0 up to its first backslash.
std::wstring workingProductName(const SetupResources& resources);

// Fills what the installed software needs into a plan whose switches are set.
void makeInstallPlan(const SetupContext& context, const std::wstring& productName,
                     InstallPlan& plan);

// The installers of one run, each holding a package that passed its check.
struct PreparedInstallers {
    std::unique_ptr<Installer> core = std::make_unique<NullInstaller>();
    std::unique_ptr<Installer> drivers = std::make_unique<NullInstaller>();
    std::unique_ptr<Installer> extraDrivers = std::make_unique<NullInstaller>();
    // The branding cabinet, when the plan installs the branding product: its registry scripts
    // are imported into the machine's registry, so it is checked like a program.
    tk::installer::HeldFile brandingCabinet;
};

// Makes and checks the core package and the driver packages the plan needs; false (reported)
// when one of them is not valid. Nothing on the machine changes here, so that a package that
// fails leaves the earlier installation as it was.
bool prepareInstallation(const SetupContext& context, const std::wstring& payloadFolder,
                         const InstallPlan& plan, PreparedInstallers& installers);

// Runs the prepared installers and the branding product: 0 or 1 (failure); restartRequired
// tells whether an installer asked for a restart.
int runInstallation(const SetupContext& context, const InstallPlan& plan,
                    PreparedInstallers& installers, bool& restartRequired);

// The whole run for the command line after the program name. Never throws.
int runSetup(SetupEnvironment& environment, const SetupResources& resources,
             const std::string& commandLine);

} // namespace vx::app::setupInstall
