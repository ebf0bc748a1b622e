/*
 * Installs driver packages folder by folder, by starting a copy of DPInst in each one.
 * createDriversInstaller picks the mode, builds the layout for the running system and keeps the
 * installer only if isValid does not fail. isValid must come before run, because it takes the hold
 * on DPInst that run requires. run then filters the folders through classify, launches the copies
 * and turns their exit codes into one result, tracing outcomes along the way.
 */
#include "setup/app/run/DriversInstaller.h"

#include "core/sys/text/StringUtils.h"
#include "os/DebugOutput.h"
#include "os/FileSystem.h"
#include "setup/app/files/SetupFiles.h"
#include "setup/app/run/MUPLogger.h"
#include "setup/app/ui/SetupMessages.h"
#include "setup/support/win32/FileOperations.h"
#include "setup/support/win32/PathText.h"

namespace vx::app::setupInstall {

namespace {

constexpr int DriversLaterWindows10 = 13;
constexpr int UpdateLogInfo = 4;

std::wstring driversFullPath(const std::wstring& folder, const std::wstring& relative) {
    const std::wstring joined = sys::joinPath(folder, relative);
    std::wstring full;
    return os::files::fullPathName(joined, full) ? full : joined;
}

} // namespace

// The top bit is tested first and wins: 0xC0000001 is Failure although bit 30 is set too.
// 0x40000002 is RestartRequired, and 0x00000002 or plain 0 is Success; the lower bits play no
// part.
int MapDpInstExitCode(std::uint32_t exitCode) {
    if (exitCode & 0x80000000u)
        return Failure;
    if (exitCode & 0x40000000u)
        return RestartRequired;
    return Success;
}

DriversInstaller::DriversInstaller(const SetupContext& context, const DriverLayout& layout,
                                   const std::wstring& payloadFolder, std::int32_t mode,
                                   std::uint32_t kind)
    : context_(context), environment_(context.environment), payloadFolder_(payloadFolder),
      layout_(layout), kind_(kind), mode_(mode) {}

// Searches the whole path, case-sensitively. At index 13 a folder with VXIDUSB in its path is
// Model, one with only NAZO is Neither, and one with no such name is Other. Neither marks the
// driver model meant for the other Windows versions, which must not be installed here.
DriversInstaller::Folder DriversInstaller::classify(const std::wstring& folder) const {
    const wchar_t* marker =
        environment_.windowsVersionIndex() >= DriversLaterWindows10 ? L"VXIDUSB" : L"NAZO";
    if (folder.find(marker) != std::wstring::npos)
        return Folder::Model;
    if (folder.find(L"NAZO") == std::wstring::npos && folder.find(L"VXIDUSB") == std::wstring::npos)
        return Folder::Other;
    return Folder::Neither;
}

void DriversInstaller::trace(const std::wstring& text) const {
    os::writeDebugOutput(sys::toNarrow(text) + "\n");
    // The update log is what a deployment reads afterwards: each driver folder's outcome and
    // the cause of a failure must be there too.
    context_.updateLog.log(UpdateLogInfo, text);
}

InstallerResult DriversInstaller::run() {
    const std::unique_ptr<ProgressIndicator> progress = makeProgress(context_);
    if (mode_ == ProgressMode)
        progress->start();
    if (layout_.driverCount() == 0 || layout_.dpInstPath().empty())
        return NothingToDo;
    if (!dpInst_.held()) {
        trace(L"DPInst was not checked; not started.");
        return Failure;
    }
    const std::wstring& dpInst = dpInst_.path();
    bool restart = false;
    installed_ = 0;
    // Counted per run, so that a second run compares its own counts.
    skipped_ = 0;
    for (const DriverEntry& entry : layout_.entries()) {
        const Folder kind = classify(entry.folder);
        const bool model = kind == Folder::Model;
        // Kind 1 admits Model, 2 admits Other and 3 both; a Neither folder fails both tests
        // whatever the bits. Folders passed over here are subtracted from the expected count at
        // the end.
        if (!((kind_ & ModelFolderKind) && model) &&
            !((kind_ & OtherFoldersKind) && kind == Folder::Other)) {
            ++skipped_;
            continue;
        }
        const std::wstring folder = driversFullPath(payloadFolder_, entry.folder);
        const std::wstring target = sys::fileNameIn(dpInst, folder);
        // The copy is held before it is compared with the checked program, so that what starts
        // is what was checked.
        tk::installer::HeldFile copy;
        // After a failed copy the hold stays empty, and the held() test below ends the condition
        // before any contents are compared. The hold lives until the end of the iteration, so it
        // also covers the start of the process.
        if (os::files::copyFile(dpInst, target, false))
            copy = tk::installer::HeldFile(target);
        if (!copy.held() || !tk::installer::sameFileContents(dpInst, target)) {
            trace(L"Cannot copy DPInst to " + target);
            // A failure in a model folder ends the run at once. After one in another folder the
            // rest are still tried, but the missing count in installed_ makes the final result
            // Failure.
            if (model)
                return Failure;
            continue;
        }
        // Quoted, and started in its driver folder, where it looks for the packages to install.
        const std::wstring commandLine =
            L"\"" + target + L"\" /q" + (mode_ == LicenceMode ? L"" : L" /se");
        trace(L"Launching: " + commandLine);
        std::uint32_t exitCode = 0;
        if (!environment_.runProcess(commandLine, folder, exitCode)) {
            trace(L"Cannot start " + commandLine);
            if (model)
                return Failure;
            continue;
        }
        trace(L"DPInst exit code " + std::to_wstring(exitCode));
        // In this switch, continue goes on to the next folder and passes over the increment of
        // installed_, while break reaches it.
        switch (MapDpInstExitCode(exitCode)) {
        case Failure:
            trace(L"Driver installation failed.");
            if (model)
                return Failure;
            continue;
        case RestartRequired:
            trace(L"Driver requires a reboot.");
            restart = true;
            break;
        default:
            trace(L"Driver installed successfully.");
            break;
        }
        ++installed_;
    }
    // With a driverCount of 3 and one folder skipped, 2 installations are needed. If one of those
    // fails, 1 >= 2 is false and the result is Failure, even when the other asked for a restart.
    if (installed_ >= layout_.driverCount() - skipped_) {
        if (restart) {
            trace(L"Driver installer returns success but reboot required.");
            return RestartRequired;
        }
        trace(L"Driver installer returns success.");
        return Success;
    }
    trace(L"Driver installer returns failure.");
    return Failure;
}

InstallerResult DriversInstaller::isValid() {
    if (layout_.driverCount() != 0 && !layout_.dpInstPath().empty()) {
        dpInst_ = tk::installer::HeldFile(driversFullPath(payloadFolder_, layout_.dpInstPath()));
        if (!dpInst_.held() || !environment_.isProgram(dpInst_.path()) ||
            !environment_.isSignedFileTrusted(dpInst_.path())) {
            // Logged before the hold is replaced, since the path is read from it. The empty hold
            // then makes a later run() refuse to start anything.
            trace(L"DPInst is not a trusted program: " + dpInst_.path());
            dpInst_ = tk::installer::HeldFile();
            return Failure;
        }
    }
    for (const DriverEntry& entry : layout_.entries()) {
        const std::vector<std::wstring> catalogs =
            sys::win32::findFiles(sys::joinPath(payloadFolder_, entry.folder), L"*.cat", 10);
        if (catalogs.empty()) {
            trace(L"No catalog in " + entry.folder);
            return Failure;
        }
        for (const std::wstring& catalog : catalogs)
            if (!environment_.isSignedFileTrusted(catalog)) {
                trace(L"Catalog not trusted: " + catalog);
                return Failure;
            }
    }
    return Success;
}

bool createDriversInstaller(std::unique_ptr<Installer>& slot, const SetupContext& context,
                            const std::wstring& payloadFolder, const InstallPlan& plan,
                            std::uint32_t kind, const std::vector<std::wstring>& layoutLines) {
    std::int32_t mode = LicenceMode;
    // Silent alone does not change the mode: without suppressEula it stays LicenceMode, and run
    // leaves out "/se".
    if (plan.settings.suppressEula)
        mode = plan.settings.silent ? QuietMode : ProgressMode;
    const LayoutSystem system{context.environment.isWow64() ? PlatformX64 : PlatformX86,
                              context.environment.windowsVersionIndex()};
    slot = std::make_unique<DriversInstaller>(context, DriverLayout(layoutLines, system),
                                              payloadFolder, mode, kind);
    if (slot->isValid() != Failure)
        return true;
    slot.reset();
    reportInvalidPackage(context, L"driver package");
    return false;
}

} // namespace vx::app::setupInstall
