#pragma once
// The sweep that removes what earlier generations of the maker's software left on a machine:
// driver packages and devices, old system files, services and the display class's upper
// filter, Windows Installer records, the companies' registry keys and old folders. Each step
// logs and survives its own failures; the device-list failure of removeDevices ends the sweep.

#include "core/sys/logger/Logged.h"
#include "setup/support/cleaner/VxSetupApi.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdint>
#include <string>

namespace vx::tk::cleaner {

class Cleaner : public sys::Logger::Logged {
public:
    Cleaner(sys::PackedVersion version, const std::string& name);
    virtual ~Cleaner() = default;

    void cleanAll();

    void removeBusDriverPackage();
    // Kinds 0 to 6: the adapter class, old display packages, the bus driver, the two network
    // drivers, the audio drivers and the indirect display driver.
    void removeDriverPackages(int kind);
    void removeUsbDevices(const std::string& productIds);
    void removeOldSystemFiles();
    void stopOldService();
    void removeProgramDataFolder();
    void removeInstallerRegistrations();
    void removeOldSettings();
    void removeCompanyKeys();
    void removeServicesAndFilters();
    // True when the service is gone (or never was); false when it could not be stopped and must
    // be, when it could not be opened for another reason than its absence, or not deleted.
    bool removeService(const std::string& name, bool deleteEvenIfNotStopped);
    // Takes "VextrelFilter" out of every control set's display-class UpperFilters; true when
    // every list that names it was changed.
    bool removeUpperFilter();
    // The NVIDIA settings profile of the old user agent.
    void removeUserAgentProfile();
    void removeOldInstallFolder();
    void removeGraphicsFolder();

    // Deletes a folder tree the sweep found, unless it is a protected folder (a root, a system
    // folder, ...) or, for a path read from the registry, outside the maker's own folders.
    bool removeFolderTree(const std::wstring& path, bool fromRegistry);

    sys::PackedVersion maximumVersion() const { return maximumVersion_; }
    VxSetupApi& setupApi() { return setupApi_; }

private:
    sys::PackedVersion maximumVersion_;
    VxSetupApi setupApi_;
};

class EndUserCleaner : public Cleaner {
public:
    EndUserCleaner(sys::PackedVersion version, const std::string& name)
        : Cleaner(version, name), name_(name) {}

private:
    std::string name_;
};

// Whether a file is one of the maker's: nazoco.dll of exactly 40960 bytes, or a version resource
// whose CompanyName or ProductName is one of the maker's (exact text).
bool isMakerFile(const std::wstring& path, const std::wstring& fileName, std::uint32_t size,
                 const sys::Logger::Logged& log);

// Deletes the files matching the pattern (a full path whose last part may hold wildcards) whose
// version (from the name's "_x.y.z.w." part, else ProductVersion) is not above the maximum and,
// with checkMaker, that are the maker's; a file that cannot be deleted is renamed and deleted at
// the next restart.
void deleteOldFiles(const std::wstring& pattern, bool checkMaker, sys::PackedVersion maximum,
                    const sys::Logger::Logged& log);
// deleteOldFiles in the system folder and in the Windows folder's SysWOW64.
void deleteFromSystemFolders(const std::wstring& name, bool checkMaker, sys::PackedVersion maximum,
                             const sys::Logger::Logged& log);

// The "ConfigRoot" of the last company key that has one; empty when none has.
std::wstring readOldConfigRoot();
// readOldConfigRoot, else the first old installation folder under Program Files that exists.
std::wstring findOldInstallFolder();

} // namespace vx::tk::cleaner
