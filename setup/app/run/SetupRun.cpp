/*
 * Carries one run of Setup from its switches to its exit code. runSetup turns exceptions into
 * ExitFailure around runSequence, which checks the user, the single instance and the Windows
 * version, has makeInstallPlan decide what is needed, and unpacks the payload. prepareInstallation
 * then checks the packages before earlier installations are cleaned up, and finishInstallation
 * runs them through runInstallation. SetupContext and InstallPlan carry the shared state along,
 * and PreparedInstallers hands what was prepared to the steps that run it.
 */
#include "setup/app/run/SetupRun.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "os/Error.h"
#include "os/Handle.h"
#include "os/Mutex.h"
#include "setup/app/payload/Payload.h"
#include "setup/app/payload/PayloadFolder.h"
#include "setup/app/products/InstalledProducts.h"
#include "setup/app/products/ProductRecords.h"
#include "setup/app/run/CorePackage.h"
#include "setup/app/run/DriversInstaller.h"
#include "setup/app/run/MUPLogger.h"
#include "setup/app/run/SetupConstants.h"
#include "setup/app/ui/SetupMessages.h"

#include <memory>
#include <stdexcept>

namespace vx::app::setupInstall {

namespace {

constexpr int FirstSupportedIndex = 7;
// The upper bound is exclusive: indexes 7 to 13 are accepted, while 6 and 14 end the run with
// ExitUnsupportedSystem.
constexpr int FirstUnsupportedIndex = 14;
constexpr int RunLaterWindows10 = 13;

const char* const NoCoreToStage =
    "USB driver does not embed Core installer. Unable to stage drivers.";

const sys::Logger::Logged& runLog() {
    static const sys::Logger::Logged log("Setup");
    return log;
}

// The single-instance mutex, owned while Setup runs.
class InstanceMutex {
public:
    // Asks for ownership at creation and passes on create's answer about an earlier instance in
    // alreadyRunning. A mutex that could not be made is logged and does not by itself end the run.
    InstanceMutex(const std::wstring& name, bool& alreadyRunning)
        : handle_(os::mutex::create(name, true, alreadyRunning)) {
        if (handle_.get() == nullptr)
            VX_LOG_AT(runLog(), sys::Logger::Error)
                << "single-instance mutex not made: err=" << os::lastError();
    }

private:
    os::OwnedHandle handle_;
};

// The branding cabinet written into the payload folder and held; false (reported) when it is
// missing or not signed by the maker.
bool prepareBrandingCabinet(const SetupContext& context, const std::wstring& payloadFolder,
                            tk::installer::HeldFile& held) {
    const std::wstring cabinet = extractBrandingCab(payloadFolder, context.resources);
    // The cabinet is held before its signature is checked, so that the check is made on the file
    // already held.
    if (!cabinet.empty())
        held = tk::installer::HeldFile(cabinet);
    if (held.held() && context.environment.isSignedByMaker(cabinet))
        return true;
    VX_LOG_AT(runLog(), sys::Logger::Error) << "the branding cabinet is not signed by the maker";
    held = tk::installer::HeldFile();
    reportInvalidPackage(context, L"branding cabinet");
    return false;
}

// The wait cursor while the installers run, the earlier one back on every way out.
class WaitCursor {
public:
    explicit WaitCursor(SetupEnvironment& environment)
        : environment_(environment), previous_(environment.showWaitCursor()) {}
    ~WaitCursor() { environment_.restoreCursor(previous_); }
    // A copy would restore the cursor a second time.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    SetupEnvironment& environment_;
    void* previous_;
};

int installBrandingProduct(const SetupContext& context, tk::installer::HeldFile& held) {
    const std::string upgradeCode =
        sys::toNarrow(loadString(context.resources, BrandingUpgradeCodeString));
    const std::string productCode =
        sys::toNarrow(loadString(context.resources, BrandingProductCodeString));
    // The path has to be copied out first, because the reset below leaves held empty.
    const std::wstring cabinet = held.path();
    // Released for the installation, which moves the cabinet into the products folder; the
    // payload folder is the administrators' alone, so nobody else can change it meanwhile.
    held = tk::installer::HeldFile();
    // Planning that throws and a run that returns false both end as 1, so the caller sees one kind
    // of failure.
    try {
        tk::installer::InstalledProducts products(tk::installer::getCoreProducts(),
                                                  tk::installer::InstalledProducts::Silent);
        tk::installer::OperationList plan = products.planInstall(
            cabinet, upgradeCode, productCode, std::wstring(), context.environment.commandRunner());
        return plan.run(true) ? 0 : 1;
    } catch (const std::exception& error) {
        VX_LOG_AT(runLog(), sys::Logger::Error)
            << "branding product not installed: " << error.what();
        return 1;
    }
}

int finishInstallation(const SetupContext& context, const InstallPlan& plan,
                       PreparedInstallers& installers) {
    bool restartRequired = false;
    const int result = runInstallation(context, plan, installers, restartRequired);
    SetupEnvironment& environment = context.environment;
    if (result != 1) {
        // The tests run left to right, so the machine is restarted only when a restart is due and
        // noReboot is absent. A restart that could not be started falls through to the completion
        // page and the exit code below.
        if (environment.isRebootNeededNow() && !plan.settings.noReboot &&
            environment.restartSystem())
            return result;
        if (!plan.settings.silent && plan.settings.installCompleteNotification &&
            loadString(context.resources, InstallCompletePageString) == L"Yes")
            environment.openUrl(installCompleteUrl(context));
    }
    // No restart was started here, so the need for one is handed on twice: to the core software
    // and, through the exit code, to the caller. Failing to tell the core software is only logged.
    if (restartRequired) {
        if (!environment.setSoftwareRequiresReboot(true))
            VX_LOG_AT(runLog(), sys::Logger::Warn)
                << "the core software was not told of the restart";
        return ExitRestartRequired;
    }
    if (result == 0)
        context.updateLog.log(sys::Logger::Info,
                              std::string("Installation completed successfully."));
    else
        context.updateLog.log(sys::Logger::Error, std::string("Installation failed."));
    return result;
}

int runSequence(SetupEnvironment& environment, const SetupResources& resources,
                const std::string& commandLine, MUPLogger& updateLog) {
    SetupCommandLine options;
    // A throw from parse leaves for runSetup before updateLog.start has run, since the log file's
    // name is itself a switch.
    options.parse(commandLine);
    InstallPlan plan;
    plan.settings = options.settings(sys::toNarrow(loadString(resources, SuppressEulaString)),
                                     sys::toNarrow(loadString(resources, SystemCheckString)));
    updateLog.start(plan.settings.mupLogFile);
    updateLog.log(sys::Logger::Info, "Arguments: " + commandLine);
    SetupContext context{environment, resources, updateLog, plan.settings.quietMessages,
                         environment.userUiLanguage()};

    if (!environment.isUserAdministrator()) {
        reportNotAdministrator(context);
        return ExitNotAdministrator;
    }
    const std::wstring productName = workingProductName(resources);
    bool alreadyRunning = false;
    // Kept in a named variable to the end of the function, so the mutex stays held through the
    // installation.
    const InstanceMutex instance(constants::SingleInstanceMutexName, alreadyRunning);
    if (alreadyRunning) {
        updateLog.log(sys::Logger::Error, std::string("Vextrel Setup is already running"));
        // Not a success: this run installed nothing, and the caller must not take it for one.
        return ExitFailure;
    }

    sys::PackedVersion previous;
    if (environment.installedCoreVersion(previous) && previous != sys::PackedVersion())
        updateLog.logVersion(sys::Logger::Info, "Previous version", previous);
    else
        updateLog.log(sys::Logger::Info, std::string("Previous version: Not installed"));
    updateLog.logVersion(sys::Logger::Info, "Update version", UpdateVersion);

    const int versionIndex = environment.windowsVersionIndex();
    if (versionIndex < FirstSupportedIndex || versionIndex >= FirstUnsupportedIndex) {
        reportUnsupportedSystem(context);
        return ExitUnsupportedSystem;
    }
    PayloadFolder payload;
    makeInstallPlan(context, productName, plan);
    // alwaysInstall lets a run go on although the plan asks for nothing: the extra drivers are
    // still prepared and run.
    if (!plan.coreNeedsInstall && !plan.runCoreInstaller && !plan.runLegacyDrivers &&
        !plan.settings.alwaysInstall) {
        reportUpToDate(context, productName);
        return ExitUpToDate;
    }

    // Made for a silent run too but not started there; closing it later is harmless to the
    // sequence. If a step below throws, leaving the function destroys it.
    std::unique_ptr<ProgressIndicator> progress = makeProgress(context);
    if (!plan.settings.silent)
        progress->start();
    extractPayload(resources, payload, environment.isWow64());
    // Below index 13 staging needs the core data, so its absence ends the run through runSetup's
    // handler, before earlier installations are removed.
    if (plan.settings.stageDrivers && versionIndex < RunLaterWindows10 &&
        !payloadHasCoreDat(payload.path()))
        throw std::runtime_error(NoCoreToStage);
    if (!plan.settings.extractAsDriver.empty()) {
        updateLog.log(sys::Logger::Info, std::string("Extracting drivers."));
        if (!payloadHasCoreDat(payload.path()))
            throw std::runtime_error(NoCoreToStage);
        extractDriversAs(payload.path(), plan.settings.extractAsDriver);
        progress->close();
        return ExitSuccess;
    }
    // Declared after payload and so destroyed before it: a cabinet still held in the payload
    // folder is released before the folder object goes.
    PreparedInstallers installers;
    if (!prepareInstallation(context, payload.path(), plan, installers)) {
        progress->close();
        updateLog.log(sys::Logger::Error,
                      std::string("A package is not valid; the earlier installation is kept."));
        updateLog.log(sys::Logger::Error, std::string("Installation failed."));
        return ExitFailure;
    }
    // Comes only after the preparation succeeded: this removes earlier software, and a bad package
    // found later would leave the machine with neither the old nor the new.
    environment.cleanUpEarlierInstallations();
    progress->close();
    return finishInstallation(context, plan, installers);
}

} // namespace

std::wstring workingProductName(const SetupResources& resources) {
    const std::wstring name = loadString(resources, ProductNameString);
    // Keeps the text before the first backslash: A\B gives A. Without one, find returns npos and
    // the whole name is kept.
    return name.substr(0, name.find(L'\\'));
}

void makeInstallPlan(const SetupContext& context, const std::wstring& productName,
                     InstallPlan& plan) {
    const bool coreUpToDate = isCoreUpToDate(context.resources, context.environment);
    // With an outdated core, stageDrivers gives coreNeedsInstall without runCoreInstaller, which
    // selects the staged drivers. With a current core and an outdated product at index 7, and no
    // stageDrivers, runLegacyDrivers alone is set, which selects the branding cabinet.
    plan.coreNeedsInstall = !coreUpToDate;
    plan.runCoreInstaller = !coreUpToDate && !plan.settings.stageDrivers;
    plan.runLegacyDrivers = context.environment.windowsVersionIndex() < RunLaterWindows10 &&
                            !plan.settings.stageDrivers &&
                            !isProductUpToDate(context.resources, context.environment, productName);
}

bool prepareInstallation(const SetupContext& context, const std::wstring& payloadFolder,
                         const InstallPlan& plan, PreparedInstallers& installers) {
    if (plan.runCoreInstaller &&
        !createCoreInstaller(installers.core, context, payloadFolder, plan))
        return false;
    const std::vector<std::wstring> lines = readLayoutLines(context.resources);
    if (plan.coreNeedsInstall && plan.settings.stageDrivers &&
        !createDriversInstaller(installers.drivers, context, payloadFolder, plan, ModelFolderKind,
                                lines))
        return false;
    if (!createDriversInstaller(installers.extraDrivers, context, payloadFolder, plan,
                                OtherFoldersKind, lines))
        return false;
    // The cabinet is needed only for legacy drivers without the core installer; otherwise the left
    // side is true and nothing is extracted.
    return !(plan.runLegacyDrivers && !plan.runCoreInstaller) ||
           prepareBrandingCabinet(context, payloadFolder, installers.brandingCabinet);
}

int runInstallation(const SetupContext& context, const InstallPlan& plan,
                    PreparedInstallers& installers, bool& restartRequired) {
    const WaitCursor waiting(context.environment);
    Installer* const core = installers.core.get();
    Installer* const drivers = installers.drivers.get();
    Installer* const extraDrivers = installers.extraDrivers.get();
    restartRequired = false;
    const InstallerResult coreResult = core->run();
    if (coreResult == Failure)
        return 1;
    // A restart the core package asks for (its 3010) is owed to the caller like the drivers'.
    restartRequired = coreResult == RestartRequired;
    const InstallerResult driversResult = drivers->run();
    restartRequired = restartRequired || driversResult == RestartRequired;
    if (driversResult == Failure) {
        // Staged drivers that did not install leave nothing usable: the run has failed.
        if (core->uninstall() == Failure)
            VX_LOG_AT(runLog(), sys::Logger::Warn) << "the core package was not removed again";
        return 1;
    }
    // Runs after the staged drivers. A failure ends the run with 1 but, unlike theirs, does not
    // take the core package off again.
    const InstallerResult extraResult = extraDrivers->run();
    restartRequired = restartRequired || extraResult == RestartRequired;
    if (extraResult == Failure)
        return 1;
    // The same condition under which prepareInstallation filled brandingCabinet; the two must be
    // changed together.
    if (plan.runLegacyDrivers && !plan.runCoreInstaller)
        return installBrandingProduct(context, installers.brandingCabinet);
    return 0;
}

int runSetup(SetupEnvironment& environment, const SetupResources& resources,
             const std::string& commandLine) {
    // Declared outside the try block so that the handler can still write to it.
    MUPLogger updateLog;
    try {
        return runSequence(environment, resources, commandLine, updateLog);
    } catch (...) {
        updateLog.log(sys::Logger::Error, sys::describeCurrentException());
        return ExitFailure;
    }
}

} // namespace vx::app::setupInstall
