#pragma once
// The kernel-mode display driver "vxkmd" with its boot-start loader "vxkmdldr" and the user-mode
// display libraries: installed, checked, switched and removed through the service manager, the
// drivers folder and the registry.

#include "core/sys/logger/Logged.h"
#include "core/sys/win32/SecurityIdentifier.h"
#include "setup/support/driverinstaller/DriverInstaller.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vx::tk::driverinstaller {

// What the installer learns from the product above it.
struct ShimsDriverEnvironment {
    // The driver core is in the middle of a first connection: the display adapters and the
    // compositor must be left alone.
    std::function<bool()> firstConnectPending;
    // The version code of win32::getWindowsVersion.
    std::function<int()> windowsVersion;
};

class ShimsDriverInstaller : public sys::driverinstaller::DriverInstaller,
                             public sys::Logger::Logged {
public:
    // Reads the display adapters; an environment function left empty takes the system's answer
    // (getWindowsVersion) or, for the first connection, the safe one: pending.
    explicit ShimsDriverInstaller(ShimsDriverEnvironment environment = {});

    // Any trace of the driver: its files, its services key, or a service the service manager
    // still knows while its key is gone.
    bool isPresent();

    bool install() override;
    bool uninstall() override;
    bool installFilesAndServices() override;
    bool checkInstallation(bool& restartRequired) override;
    void setSourceFolder(const std::wstring& folder) override { sourceFolder_ = folder; }
    void disable() override;
    void enable() override;
    bool isInstallUnfinished() override;
    void grantPackageAccess() override;
    bool hasIntelDriverAtLeastMinimum() override { return intelDriverAtLeastMinimum_; }
    bool hasIntelDriverOfExactVersion() override { return intelDriverOfExactVersion_; }

private:
    enum class Service { Compositor, Driver, Loader };

    void installSteps();
    bool stopDriverService();
    void copyDriverFiles();
    void waitForServiceRemoval(Service service);
    bool installService(const std::string& name, std::uint32_t startType,
                        const std::wstring& fileName);
    void waitForDeviceRelease(std::int32_t timeoutMs, std::int32_t pollMs);
    void restoreDriverSettings();
    void ensureAddSources();
    void forceBasicModeVideo();
    bool removeService(Service service, const std::string& name);
    bool isLoaderGood();
    bool isDriverGood();
    void backUpDriverSettings();
    bool controlService(Service service, bool start);
    bool grantPackageAccessToFile(const std::wstring& name, const std::wstring& folder,
                                  const sys::SecurityIdentifier& sid);
    bool firstConnectPending() const;
    int windowsVersion() const;
    bool hasSourceFolder() const;

    ShimsDriverEnvironment environment_;
    std::wstring sourceFolder_;
    std::wstring serviceImageFolder_;
    std::wstring driversFolder_;
    bool intelDriverAtLeastMinimum_ = false;
    bool intelDriverOfExactVersion_ = false;
    bool restartRequired_ = false;
    bool avoidAdapterSwitch_ = false;
};

// Builds an installer and asks isPresent.
bool isShimsDriverPresent();

} // namespace vx::tk::driverinstaller
