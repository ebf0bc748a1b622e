#pragma once
// The core package: where its executable comes from, the line of Windows Installer properties it
// is run with, and whether the core software and the product are up to date.

#include "setup/app/run/Installer.h"
#include "setup/app/run/SetupContext.h"

#include <memory>
#include <string>

namespace vx::app::setupInstall {

// The embedded executable for this system written to a new file of the payload folder, else the
// payload's own (only below Windows 10 build 10587, empty from then on). std::runtime_error
// "Could not extract embedded Core installer from resources" when the resource cannot be written.
std::wstring extractCoreInstaller(const SetupContext& context, const std::wstring& payloadFolder);

// Where Windows Installer writes the core package's log (the line's "/lv"): in the payload
// folder, which no other user can reach while the elevated run writes it. The installer copies it
// to the user's temporary folder after the run (copyLogToTemporaryFolder).
std::wstring coreLogPath(const std::wstring& payloadFolder);

// The arguments of the core package's executable.
std::wstring corePropertyLine(const SetupContext& context, const std::wstring& payloadFolder,
                              const InstallPlan& plan);

// The core package's installer into the slot; false (reported to the user, slot empty) when the
// package is not valid.
bool createCoreInstaller(std::unique_ptr<Installer>& slot, const SetupContext& context,
                         const std::wstring& payloadFolder, const InstallPlan& plan);

// Against the extended properties; std::runtime_error "Installer Extended Properties could not
// be loaded" without them.
bool isCoreUpToDate(const SetupResources& resources, SetupEnvironment& environment);
bool isProductUpToDate(const SetupResources& resources, SetupEnvironment& environment,
                       const std::wstring& productName);

} // namespace vx::app::setupInstall
