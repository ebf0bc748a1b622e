#pragma once
// Reads the properties of one selected device through the device information of the system.

#include "core/platform/branding/BrandingInterfaces.h"
#include "core/platform/devinfo/DeviceInfo.h"
#include "core/platform/devinfo/DeviceInfoSet.h"

namespace vx::tk::branding {

class DevicePropertyGetter : public IDevicePropertyGetter {
public:
    void selectDevice(const std::string& interfacePath, const GUID& interfaceGuid) override;
    // "Unknown" when the identifier of the parent cannot be sized. Before any selection an
    // assertion failure is reported and the empty device answers.
    std::string parentInstanceId() override;
    // The first hardware identifier, or empty.
    std::string hardwareId() override;
    // The hardware identifier names the maker's vendor id.
    bool isMakersDevice();

private:
    void checkSelected();

    bool selected_ = false;
    sys::win32::device::DeviceInfoSet deviceInfoSet_;
    sys::win32::device::DeviceInfo device_;
};

// The first device of the set whose interface of the class has the path (without regard to
// case), or an empty one.
sys::win32::device::DeviceInfo findInterfaceDevice(const sys::win32::device::DeviceInfoSet& set,
                                                   const std::string& interfacePath,
                                                   const GUID& interfaceGuid);

} // namespace vx::tk::branding
