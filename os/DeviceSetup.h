#pragma once
// Installing and removing devices, beside the device information of os/DeviceInfo.h: sets of
// devices chosen by class, enumerator and presence, the node status and children of the
// configuration manager, the installed driver of a device, state changes (enable, disable) and
// the removal of a device with its registry keys. In Windows terms: SetupAPI and cfgmgr32.
// Configuration-manager answers are CR_ codes (0 success, 26 buffer too small, 13 no such node).

#include "os/DeviceInfo.h"

#include <cstdint>
#include <string>

namespace vx::os::devices {

// SetupDiGetClassDevs flags.
enum : std::uint32_t {
    DigcfPresent = 0x2,
    DigcfAllClasses = 0x4,
    DigcfDeviceInterface = 0x10,
};

// Device node status bits.
enum : std::uint32_t {
    DnNeedRestart = 0x100,
    DnHasProblem = 0x400,
    DnWillBeRemoved = 0x40000,
};

// Install parameter flags.
enum : std::uint32_t {
    DiNeedRestart = 0x80,
    DiNeedReboot = 0x100,
};

// SetupDiGetClassDevsA: the devices of the class (none with DigcfAllClasses) below the enumerator
// (empty for any). Without DigcfPresent the set also holds devices that are not plugged in. Null
// when no set could be made.
DeviceSet getDevices(const Guid* classGuid, const std::string& enumerator, std::uint32_t flags);

// SetupDiClassGuidsFromNameA: the first setup class of that name.
bool classGuidFromName(const std::string& name, Guid& guid);
// SetupDiClassNameFromGuidW.
bool classNameFromGuid(const Guid& guid, std::wstring& name);

// CM_Get_DevNode_Status.
std::uint32_t devNodeStatus(std::uint32_t instance, std::uint32_t& status, std::uint32_t& problem);
// CM_Locate_DevNodeA of a present device.
std::uint32_t locateDevNode(const std::string& instanceId, std::uint32_t& instance);
// CM_Get_Child and CM_Get_Sibling.
std::uint32_t firstChild(std::uint32_t instance, std::uint32_t& child);
std::uint32_t nextSibling(std::uint32_t instance, std::uint32_t& sibling);
// CM_Get_DevNode_Registry_PropertyA: a null buffer asks for the size (26 and the size).
std::uint32_t devNodeProperty(std::uint32_t instance, std::uint32_t property, std::uint8_t* buffer,
                              std::uint32_t& size);

struct InstalledDriver {
    std::uint64_t version = 0; // DriverVersion, high half first
    std::uint64_t date = 0;    // FILETIME of DriverDate
};
// The driver installed on the device (the compatible-driver list built with the installed-driver
// flag); false when it has none or the list cannot be built.
bool installedDriver(DeviceSet set, const DeviceRecord& record, InstalledDriver& driver);
// The device's service (DEVPKEY_Device_Service); false when it has none.
bool deviceService(DeviceSet set, const DeviceRecord& record, std::wstring& service);

// DIF_PROPERTYCHANGE with DICS_ENABLE or DICS_DISABLE in the current hardware profile: 0 or the
// error of the failed call.
std::uint32_t changeDeviceState(DeviceSet set, const DeviceRecord& record, bool enable);
// The Flags of the device's install parameters; false when they cannot be read.
bool deviceInstallFlags(DeviceSet set, const DeviceRecord& record, std::uint32_t& flags);

// A text value of the device's driver key (DIREG_DRV) read with KEY_READ; false when the key or
// value is missing or the value is no REG_SZ.
bool driverKeyText(DeviceSet set, const DeviceRecord& record, const std::wstring& name,
                   std::wstring& text);
// SetupDiDeleteDevRegKey (global, every hardware profile, hardware and driver keys): 0 or error.
std::uint32_t deleteDeviceKeys(DeviceSet set, const DeviceRecord& record);
// SetupDiRemoveDevice: 0 or the error.
std::uint32_t removeDeviceInstance(DeviceSet set, const DeviceRecord& record);

} // namespace vx::os::devices
