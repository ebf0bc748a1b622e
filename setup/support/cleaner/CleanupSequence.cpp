/*
 * Chooses a clean-up path by Windows version and carries it out. The newer path looks for a single
 * trace of the old software and then sweeps everything; the older path weighs the version the
 * co-installer library reports against the one recorded in the registry. Both can end in
 * removeEarlierProducts, which runs uninstallers while the installer records still exist and
 * deletes leftover uninstall entries afterwards. Command lines are started through
 * ICleanupCommands and the core uninstall goes through IInstallerServices, so the decisions here
 * can be run without starting real processes.
 */
#include "setup/support/cleaner/CleanupSequence.h"

#include "core/sys/text/StringUtils.h"
#include "core/sys/win32/WindowsVersion.h"
#include "core/sys/win32/registry/RegistryValue.h"
#include "os/WindowsInstaller.h"
#include "setup/support/cleaner/Cleaner.h"
#include "setup/support/cleaner/CleanerConfiguration.h"
#include "setup/support/cleaner/CleanupSteps.h"
#include "setup/support/cleaner/CleanupTraces.h"
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/cleaner/MockRegistry.h"
#include "setup/support/cleaner/UninstallEntries.h"
#include "setup/support/cleaner/VxSetupApi.h"
#include "setup/support/cleaner/WindowsInstallerCleaner.h"
#include "setup/support/driverinstaller/ShimsDriverInstaller.h"
#include "setup/support/win32/PathText.h"
#include "setup/support/win32/Processes.h"
#include "setup/support/win32/RunApp.h"
#include "setup/support/win32/SystemFacts.h"

#include <exception>

namespace vx::tk::cleaner {

namespace {

using sys::win32::registry::RegistryException;

class SystemCleanupCommands final : public ICleanupCommands {
public:
    std::uint32_t runInstaller(const std::wstring& commandLine, bool wait) override {
        // RunApp's own result is not used. The 0 set here is what the caller gets when RunApp
        // reports no exit code.
        std::uint32_t exitCode = 0;
        sys::win32::RunApp(commandLine, exitCode, wait);
        return exitCode;
    }
    bool runAndWait(const std::wstring& commandLine) override {
        std::uint32_t exitCode = 0;
        // The exit code is dropped, so true tells the caller that the process was started, not
        // that it succeeded.
        return sys::win32::runAndWait(commandLine, exitCode);
    }
};

} // namespace

ICleanupCommands& systemCleanupCommands() {
    // Created on the first call and kept until the process ends, so a CleanupSteps object can hold
    // a reference to it.
    static SystemCleanupCommands commands;
    return commands;
}

std::vector<std::wstring> earlierUpgradeCodes() {
    std::vector<std::wstring> codes;
    for (const wchar_t* code : config::UpgradeCodes) {
        // The first empty text ends the table: from a, b, "", c only a and b are returned.
        if (*code == L'\0')
            break;
        codes.push_back(code);
    }
    return codes;
}

// Both services are kept as references and must outlive this object. The second logger gives the
// messages of the newer path their own source name.
CleanupSteps::CleanupSteps(IInstallerServices& installer, ICleanupCommands& commands)
    : Logged("CleanupSequence"), installer_(installer), commands_(commands),
      redstoneLog_("RedstoneEnvCleanup") {}

// The legacy path receives every version below the limit but acts on Windows 8.1 alone, so on
// other older systems this does nothing.
void CleanupSteps::run(int windowsVersion) {
    if (windowsVersion >= sys::win32::Windows10After10586)
        cleanupForRedstone(windowsVersion);
    else
        cleanupLegacyCore(windowsVersion, LegacyCoreThreshold);
}

// The version is tested again because the step can be called on its own; on an older system the
// search for traces is then not even started. Nothing is caught here, so an exception from
// cleanAll skips the product removals and reaches the caller of run.
void CleanupSteps::cleanupForRedstone(int windowsVersion) {
    if (windowsVersion < sys::win32::Windows10After10586 || !isRedstoneCleanupNeeded())
        return;
    VX_LOG_AT(redstoneLog_, sys::Logger::Info) << "removing the older software";
    {
        EndUserCleaner cleaner(sys::PackedVersion(99, 99, 99, 9999), "CleanupForRedstone");
        cleaner.cleanAll();
        removeEarlierProducts();
        removeCoreUninstallEntry();
        VX_LOG_AT(redstoneLog_, sys::Logger::Info) << "the older software is removed";
    }
}

// The first trace found decides and ends the search; found logs which one it was and returns true.
// The service check needs no lookedFor around it, because isServiceInstalled catches its own
// failures.
bool CleanupSteps::isRedstoneCleanupNeeded() {
    const auto found = [this](const char* what) {
        VX_LOG_AT(redstoneLog_, sys::Logger::Info) << "found " << what;
        return true;
    };
    if (isInSystemFolders(L"vxumd32.dll"))
        return found("vxumd32.dll in a system folder");
    if (isInSystemFolders(L"vxumd64.dll"))
        return found("vxumd64.dll in a system folder");
    // A trace that cannot be looked for is logged and passed over: the installation goes on.
    const auto lookedFor = [this](const char* what, const auto& look) {
        try {
            return look();
        } catch (const std::exception& failure) {
            VX_LOG_AT(redstoneLog_, sys::Logger::Error)
                << "could not look for " << what << ": " << failure.what();
            return false;
        }
    };
    if (lookedFor("a driver package", [] { return !findCoreDriverPackage().empty(); }))
        return found("a driver package of the adapter class");
    if (driverinstaller::isShimsDriverPresent())
        return found("the older kernel-mode display driver");
    if (lookedFor("core files", [] { return hasCoreSoftwareFiles(coreSoftwareFolder()); }))
        return found("files of the older core software");
    if (isServiceInstalled())
        return found("the service of the older core software");
    return false;
}

// A missing key, a missing value and an unreadable one all give an empty text, which
// cleanupLegacyCore takes as "no version recorded".
std::wstring CleanupSteps::recordedCoreVersion() {
    try {
        const sys::win32::registry::WideRegistryKeyFactory factory(cleanerKeyAccess());
        const auto core = factory.open(MockCorePath);
        if (!core.hasValue(L"Version"))
            return std::wstring();
        return sys::win32::registry::WideRegistryValue(core, L"Version").asString();
    } catch (const RegistryException& failure) {
        // A static method has no logger of its object to use, so it keeps one of its own.
        static const sys::Logger::Logged log("CleanupSequence");
        VX_LOG_AT(log, sys::Logger::Debug)
            << "no recorded core version: " << sys::toNarrow(failure.message());
        return std::wstring();
    }
}

// Leaves the system alone unless the library answers and reports no core product. Without a
// recorded version the parts are removed one by one; with one, the regular uninstall runs,
// provided the version is below the threshold.
void CleanupSteps::cleanupLegacyCore(int windowsVersion, sys::PackedVersion threshold) {
    if (windowsVersion != sys::win32::Windows81)
        return;
    const std::wstring recorded = recordedCoreVersion();
    sys::PackedVersion installed;
    // A false answer means the library could not tell, and a version other than 0 means a core
    // product is known. Either way the older core stays; only true together with version 0 lets
    // the removal go on.
    if (!installer_.queryInstalledCoreVersion(installed) || installed != sys::PackedVersion()) {
        VX_LOG(sys::Logger::Info) << "the co-installer library knows a core product " << installed
                                  << "; the older core stays";
        return;
    }
    if (recorded.empty()) {
        VX_LOG(sys::Logger::Info) << "removing the older core software";
        WindowsInstallerCleaner installerCleaner;
        installerCleaner.removeProductForAllUsers(config::CoreProductName, threshold, true);
        removeCoreUninstallEntry();
        try {
            const std::wstring package = findCoreDriverPackage();
            // The package goes only if its own driver version is below the threshold. An error
            // while finding, reading or deleting it is logged, and the earlier products are still
            // removed.
            if (!package.empty() && readInfDriverVer(package) < threshold)
                deleteDriverPackage(package);
        } catch (const std::exception& failure) {
            VX_LOG(sys::Logger::Error) << "the core driver package not removed: " << failure.what();
        }
        removeEarlierProducts();
        return;
    }
    sys::PackedVersion version;
    if (sys::parseVersionQuad(recorded, version) && version < threshold) {
        VX_LOG(sys::Logger::Info) << "uninstalling the core software " << version;
        // The result is not used: the earlier products are removed even if this uninstall failed,
        // and the failure has been logged by then.
        uninstallCoreProducts(true, true, true);
        removeEarlierProducts();
    }
}

// Works in three passes: products related to the upgrade codes, products known only by display
// name, and last the uninstall entries that still mention an upgrade code. The entries must come
// last, since the second pass finds its products through such entries.
void CleanupSteps::removeEarlierProducts() {
    const std::vector<std::wstring> codes = earlierUpgradeCodes();
    for (const std::wstring& upgradeCode : codes) {
        for (std::uint32_t index = 0;; ++index) {
            std::wstring productCode;
            // Any non-zero result, whether the end of the list or an error, moves on to the next
            // upgrade code.
            if (os::msi::enumRelatedProducts(upgradeCode, index, productCode) != 0)
                break;
            // Lives until the end of this pass of the loop. Because the uninstall is waited for,
            // the object spans the whole msiexec run; without the wait it would be gone while
            // msiexec was still working.
            const MockRegistry mock;
            uninstallProduct(productCode, true, true, true);
        }
    }
    for (const wchar_t* name : config::OtherProductNames)
        uninstallByDisplayName(name);
    for (const std::wstring& upgradeCode : codes)
        removeUninstallEntriesFor(upgradeCode);
}

// The name of the uninstall entry is handed on as the product code. For a Windows Installer
// product that name is the code; an entry named otherwise is turned down by uninstallProduct and
// only logged.
void CleanupSteps::uninstallByDisplayName(const std::wstring& name) {
    std::wstring entry;
    if (!findUninstallEntryName(displayNameEquals(name), entry))
        return;
    const MockRegistry mock;
    uninstallProduct(entry, true, true, true);
}

void CleanupSteps::removeCoreUninstallEntry() {
    removeUninstallEntry(displayNameEquals(config::CoreProductName));
}

void CleanupSteps::removeUninstallEntriesFor(const std::wstring& upgradeCode) {
    removeUninstallEntry(uninstallStringContains(upgradeCode));
}

// A result of 0 does not prove an uninstall: it is also returned when the code was refused and no
// process was started.
std::uint32_t CleanupSteps::uninstallProduct(const std::wstring& productCode, bool wait, bool quiet,
                                             bool suppressReboot) {
    // The code comes from the registry; anything but a product code could carry further
    // arguments into the uninstall.
    const std::wstring commandLine = msiexecRemoveCommand(productCode, quiet, suppressReboot);
    if (commandLine.empty()) {
        VX_LOG(sys::Logger::Warn) << "not uninstalling \"" << sys::toNarrow(productCode)
                                  << "\": no product code";
        return 0;
    }
    VX_LOG(sys::Logger::Debug) << "running " << sys::toNarrow(commandLine);
    const std::uint32_t exitCode = commands_.runInstaller(commandLine, wait);
    // Any non-zero code is logged as a warning, including msiexec's 3010, which means success with
    // a restart still needed.
    if (exitCode != 0)
        VX_LOG(sys::Logger::Warn) << sys::toNarrow(commandLine) << " ended with " << exitCode;
    return exitCode;
}

// False when the path gives no command or pnputil could not be started. True says only that
// pnputil ran, not that the package was deleted.
bool CleanupSteps::deleteDriverPackage(const std::wstring& packagePath) {
    const std::wstring commandLine = pnputilDeleteCommand(packagePath);
    if (commandLine.empty()) {
        VX_LOG(sys::Logger::Error) << "not deleting the driver package \""
                                   << sys::toNarrow(packagePath) << "\": no plain path";
        return false;
    }
    VX_LOG(sys::Logger::Debug) << "running " << sys::toNarrow(commandLine);
    const bool started = commands_.runAndWait(commandLine);
    if (!started)
        VX_LOG(sys::Logger::Error) << "could not start " << sys::toNarrow(commandLine);
    return started;
}

// The installer application may throw from here. Turning that into false keeps cleanupLegacyCore
// going to the earlier products.
bool CleanupSteps::uninstallCoreProducts(bool wait, bool quiet, bool suppressReboot) {
    try {
        return installer_.uninstallCoreProducts(wait, quiet, suppressReboot);
    } catch (const std::exception& failure) {
        VX_LOG(sys::Logger::Error) << "the core products were not uninstalled: " << failure.what();
        return false;
    }
}

// The steps object lasts for this one statement, within the lifetime of both services it refers
// to.
void runCleanupSequence(IInstallerServices& installer) {
    CleanupSteps(installer, systemCleanupCommands()).run(sys::win32::getWindowsVersion());
}

} // namespace vx::tk::cleaner
