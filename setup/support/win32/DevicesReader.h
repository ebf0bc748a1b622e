#pragma once
// The installer's one way of listing the Plug and Play devices of the machine: the display
// adapters and USB-class devices as full records, and the hardware ids of the USB enumerator's
// devices and of one device's children. Stateless: each call takes its own snapshot.

#include "setup/support/win32/Date.h"
#include "setup/support/win32/PackedVersion.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::sys::win32 {

struct DeviceRecord {
    std::string instanceId;
    std::string driverKey;
    std::string description;
    std::string manufacturer;
    std::wstring hardwareId;
    std::uint32_t address = 0;
    std::uint32_t busNumber = 0;
    std::uint32_t status = 0;
    PackedVersion driverVersion;
    Date driverDate;
    std::wstring service;
};

class IDevicesReader {
public:
    virtual ~IDevicesReader() = default;
    virtual std::vector<DeviceRecord> readDisplayAdapters() = 0;
    virtual std::vector<DeviceRecord> readUsbDevices() = 0;
    // The first hardware id of every present device of the enumerator "USB", of any class.
    virtual std::vector<std::wstring> readUsbHardwareIds() = 0;
    // The first hardware id of every direct child of the present device with that instance id.
    virtual std::vector<std::wstring> readChildHardwareIds(const std::wstring& instanceId) = 0;
};

class DevicesReader : public IDevicesReader {
public:
    std::vector<DeviceRecord> readDisplayAdapters() override;
    std::vector<DeviceRecord> readUsbDevices() override;
    std::vector<std::wstring> readUsbHardwareIds() override;
    std::vector<std::wstring> readChildHardwareIds(const std::wstring& instanceId) override;
};

} // namespace vx::sys::win32
