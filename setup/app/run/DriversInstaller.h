#pragma once
// The driver packages that the core package does not install, installed with DPInst: for each
// driver folder of the layout that the kind selects, DPInst is copied into the folder and run
// there quietly. Kind 1 is the folder of the driver model that fits the running Windows (NAZO
// below Windows 10 build 10587, VXIDUSB from then on), kind 2 every other folder.

#include "setup/app/files/HeldFile.h"
#include "setup/app/payload/DriverLayout.h"
#include "setup/app/run/Installer.h"
#include "setup/app/run/SetupContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::app::setupInstall {

enum DriversKind : std::uint32_t { ModelFolderKind = 1, OtherFoldersKind = 2 };
enum DriversMode : std::int32_t { QuietMode = 1, LicenceMode = 2, ProgressMode = 3 };

// A set top bit: a package could not be installed (2); else bit 30: a restart is needed (1);
// else installed (0).
int MapDpInstExitCode(std::uint32_t exitCode);

class DriversInstaller final : public Installer {
public:
    // The context outlives the installer.
    DriversInstaller(const SetupContext& context, const DriverLayout& layout,
                     const std::wstring& payloadFolder, std::int32_t mode, std::uint32_t kind);

    InstallerResult run() override;
    InstallerResult uninstall() override { return NothingToDo; }
    // Every driver folder of the layout, whatever the kind selects, holds catalog files (down to
    // ten folder levels) and the system trusts all of them; and DPInst, when there is one, is a
    // program whose signature the system trusts, held from here until the installer goes.
    InstallerResult isValid() override;

private:
    enum class Folder { Model, Other, Neither };
    Folder classify(const std::wstring& folder) const;
    // Debugger output, as DPInst's own messages go, and the update log.
    void trace(const std::wstring& text) const;

    const SetupContext& context_;
    SetupEnvironment& environment_;
    std::wstring payloadFolder_;
    DriverLayout layout_;
    std::uint32_t installed_ = 0;
    std::uint32_t skipped_ = 0;
    std::uint32_t kind_;
    std::int32_t mode_;
    tk::installer::HeldFile dpInst_;
};

// Mode 2 unless the licence is suppressed, else 1 when silent, else 3. False (reported to the
// user, slot empty) when the installer is not valid.
bool createDriversInstaller(std::unique_ptr<Installer>& slot, const SetupContext& context,
                            const std::wstring& payloadFolder, const InstallPlan& plan,
                            std::uint32_t kind, const std::vector<std::wstring>& layoutLines);

} // namespace vx::app::setupInstall
