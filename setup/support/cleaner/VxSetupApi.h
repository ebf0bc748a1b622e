#pragma once
// The installer's thin layer over the driver database: it selects and removes OEM driver packages
// (oem<N>.inf in the system INF folder, with their driver-store packages) and device instances
// with their driver and hardware keys. Packages and devices whose driver version is above the
// maximum version stay.

#include "core/sys/logger/Logged.h"
#include "os/DeviceInfo.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::tk::cleaner {

struct UsbIds {
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
};

class VxSetupApi : public sys::Logger::Logged {
public:
    VxSetupApi(sys::PackedVersion maximumVersion, const std::string& loggerName);
    virtual ~VxSetupApi() = default;

    sys::PackedVersion maximumVersion() const { return maximumVersion_; }
    void setMaximumVersion(sys::PackedVersion version) { maximumVersion_ = version; }

    // The INF file names of the system INF folder, each ended by a zero, the list by an empty
    // name. Throws std::runtime_error("Unable to get list of all cached INF files").
    void getInfFileList(std::vector<wchar_t>& buffer) const;

    // The full paths of the OEM packages of the class (none for a null class) that hold one of
    // the words and, when the provider is not empty, name it as their provider; with checkVersion
    // only those whose DriverVer is not above the maximum. Without words nothing but the class
    // is tested.
    void findInfs(const std::vector<wchar_t>& infList, const os::devices::Guid& classGuid,
                  bool checkVersion, const std::vector<std::wstring>& words,
                  const std::wstring& provider, std::vector<std::wstring>& selected) const;
    // findInfs without the version test, then uninstallInf of each package found.
    void removeInfs(const std::vector<wchar_t>& infList, const os::devices::Guid& classGuid,
                    const std::vector<std::wstring>& words, const std::wstring& provider) const;
    // Uninstalls one OEM package with its driver-store copy; a failure is logged. The
    // driver-store folder itself is never deleted here: it is the system's, and a package
    // whose uninstall failed may still be in use by a device.
    void uninstallInf(const std::wstring& infPath) const;

    // "all" (every product, an empty list) or 8-digit hexadecimal numbers joined by ","; the
    // numbers 0x0100xxxx give the product ids xxxx. False for an empty text, a malformed piece or
    // a text without any product id.
    bool parsePidList(const std::string& text, std::vector<std::uint16_t>& productIds) const;

    // Removes the device instances of the class (every class for a null class), present or not,
    // of the vendor (0 any) and products (empty any) whose driver is not above the maximum,
    // together with their registry keys. Throws std::runtime_error("Could not obtain list of
    // devices to delete") when the device list cannot be made.
    void removeDevices(const os::devices::Guid& classGuid,
                       const std::vector<std::uint16_t>& productIds, std::uint16_t vendorId,
                       sys::PackedVersion maximum) const;

    // Vendor and product id of the first hardware id (USB\VID_x&PID_y); {0, 0} without one.
    UsbIds usbIds(os::devices::DeviceSet set, const os::devices::DeviceRecord& record) const;
    // The "DriverVersion" of the device's driver key; 0 when there is none.
    sys::PackedVersion deviceDriverVersion(os::devices::DeviceSet set,
                                           const os::devices::DeviceRecord& record) const;
    // For log lines: "<unknown-setup-class>" when the class has no name.
    std::wstring classNameFromGuid(const os::devices::Guid& classGuid) const;

private:
    sys::PackedVersion maximumVersion_;
};

// SetupUninstallOEMInfW(name, SUOI_FORCEDELETE).
bool uninstallOemInf(const std::wstring& name);

// <Windows folder>\inf\<name>.
std::wstring systemInfPath(const std::wstring& name);

// "<system folder>\pnputil.exe" in quotation marks, then " -f -d <inf>", for an INF file name or
// path made only of letters, digits and "._-:\" (nothing that could end the argument); empty for
// any other.
std::wstring pnputilDeleteCommand(const std::wstring& inf);

} // namespace vx::tk::cleaner
