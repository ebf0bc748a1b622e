#pragma once
// Installs, checks, switches on and off and removes a kernel-mode display driver.

#include <string>

namespace vx::sys::driverinstaller {

class DriverInstaller {
public:
    virtual ~DriverInstaller() = default;

    // True when the machine must restart to finish. Nothing is done before a source folder is
    // set.
    virtual bool install() = 0;
    // True when the driver's services are removed and its files gone.
    virtual bool uninstall() = 0;
    // Copies the driver files and registers the services; true when the driver service is
    // registered.
    virtual bool installFilesAndServices() = 0;
    // Writes whether a restart is needed into restartRequired, then true when the installed
    // driver is complete and usable.
    virtual bool checkInstallation(bool& restartRequired) = 0;
    // The folder that holds the new driver files.
    virtual void setSourceFolder(const std::wstring& folder) = 0;
    virtual void disable() = 0;
    virtual void enable() = 0;
    // A disable has not been followed by an enable yet.
    virtual bool isInstallUnfinished() = 0;
    // Lets application packages read and run the user-mode display libraries.
    virtual void grantPackageAccess() = 0;
    virtual bool hasIntelDriverAtLeastMinimum() = 0;
    virtual bool hasIntelDriverOfExactVersion() = 0;
};

} // namespace vx::sys::driverinstaller
