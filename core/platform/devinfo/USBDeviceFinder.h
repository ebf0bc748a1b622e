#pragma once
// Walks the present devices that expose an interface class, and collects their device paths.

#include "core/platform/devinfo/DeviceInfo.h"
#include "core/platform/devinfo/DeviceInfoSet.h"
#include "core/platform/devinfo/InterfaceInfo.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/object/Guid.h"

#include <string>
#include <vector>

namespace vx::sys::win32::device {

class USBDeviceEnumerator : public Logger::Logged {
public:
    explicit USBDeviceEnumerator(const GUID& interfaceGuid);
    ~USBDeviceEnumerator() override;

    // Calls onDevice for each present device, with its first interface of the class.
    void enumerate();

protected:
    virtual void onDevice(const DeviceInfoSet& set, const DeviceInfo& device,
                          const InterfaceInfo& interface) = 0;

    GUID interfaceGuid_;
};

class USBDeviceFinder : public USBDeviceEnumerator {
public:
    explicit USBDeviceFinder(const GUID& interfaceGuid) : USBDeviceEnumerator(interfaceGuid) {}

    // The upper-cased device paths, in enumeration order.
    std::vector<std::string> find();

private:
    void onDevice(const DeviceInfoSet& set, const DeviceInfo& device,
                  const InterfaceInfo& interface) override;

    std::vector<std::string> paths_;
};

} // namespace vx::sys::win32::device
