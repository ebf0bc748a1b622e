#pragma once
// The steps of the clean-up sequence, each usable on its own. The Windows version is passed in,
// so that one process can run the steps as on each system; the processes the steps start go
// through ICleanupCommands.

#include "core/sys/logger/Logged.h"
#include "setup/support/cleaner/CleanupSequence.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::tk::cleaner {

// Starts the uninstallers and pnputil.
class ICleanupCommands {
public:
    virtual ~ICleanupCommands() = default;
    // Through RunApp; the process exit code, 0 when it reports none.
    virtual std::uint32_t runInstaller(const std::wstring& commandLine, bool wait) = 0;
    // Waits without limit; whether the process could be started.
    virtual bool runAndWait(const std::wstring& commandLine) = 0;
};
ICleanupCommands& systemCleanupCommands();

// Below this version the older core software is removed on Windows 8.1.
inline constexpr sys::PackedVersion LegacyCoreThreshold(7, 4, 50415, 0);

// The earlier products' upgrade codes as braced lower-case GUID texts, in table order.
std::vector<std::wstring> earlierUpgradeCodes();

class CleanupSteps : public sys::Logger::Logged {
public:
    CleanupSteps(IInstallerServices& installer, ICleanupCommands& commands);

    void run(int windowsVersion);
    void cleanupForRedstone(int windowsVersion);
    bool isRedstoneCleanupNeeded();
    void cleanupLegacyCore(int windowsVersion, sys::PackedVersion threshold);
    void removeEarlierProducts();
    void uninstallByDisplayName(const std::wstring& name);
    void removeCoreUninstallEntry();
    void removeUninstallEntriesFor(const std::wstring& upgradeCode);
    std::uint32_t uninstallProduct(const std::wstring& productCode, bool wait, bool quiet,
                                   bool suppressReboot);
    bool deleteDriverPackage(const std::wstring& packagePath);
    bool uninstallCoreProducts(bool wait, bool quiet, bool suppressReboot);

    // The "Version" of the core option group (machine values); empty when not set.
    static std::wstring recordedCoreVersion();

private:
    IInstallerServices& installer_;
    ICleanupCommands& commands_;
    sys::Logger::Logged redstoneLog_;
};

} // namespace vx::tk::cleaner
