#pragma once
// The parts of the USB device brander: what it learns of a device, what it writes, and the
// interfaces between the brander's engine and the platform.

#include "core/sys/object/Guid.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vx::sys::usb {
class Bus;
}

namespace vx::tk::branding {

using GUID = vx::sys::GUID;
using InterfaceNames = std::map<std::uint32_t, std::string>;

// The USB vendor id of the adapters' maker.
constexpr std::uint16_t makerUsbVendorId = 0x2E7A;

struct UsbDeviceDescription {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdUsb = 0;
    std::string serialNumber;
    std::string manufacturer;
    std::string product;
    InterfaceNames interfaceNames;
};

struct BrandingInfo {
    std::string friendlyName;
    std::string manufacturer;
    std::string description;
};

class IInterfaceNameGetter {
public:
    virtual ~IInterfaceNameGetter() = default;
    // Empty when the device is not found.
    virtual InterfaceNames interfaceNames(const UsbDeviceDescription& device) = 0;
};

class IDevicePropertyGetter {
public:
    virtual ~IDevicePropertyGetter() = default;
    // Among the present devices exposing the class, the first whose interface path equals the
    // path without regard to case; none selects an empty device.
    virtual void selectDevice(const std::string& interfacePath, const GUID& interfaceGuid) = 0;
    virtual std::string parentInstanceId() = 0;
    virtual std::string hardwareId() = 0;
};

class IDevicePropertySetter {
public:
    virtual ~IDevicePropertySetter() = default;
    // True when every write succeeded.
    virtual bool setProperties(const std::string& interfacePath, const GUID& interfaceGuid,
                               const BrandingInfo& info) = 0;
};

class IBrandingProvider {
public:
    virtual ~IBrandingProvider() = default;
    virtual bool describeDevice(sys::usb::Bus* bus, IInterfaceNameGetter& names,
                                const std::string& devicePath,
                                UsbDeviceDescription& description) = 0;
    virtual BrandingInfo brandingFor(const UsbDeviceDescription& description) = 0;
};

class IBrandingEngine {
public:
    virtual void brand(const GUID& interfaceGuid, const std::vector<std::string>& devicePaths) = 0;
    virtual ~IBrandingEngine() = default;
};

class NullBrandingEngine : public IBrandingEngine {
public:
    void brand(const GUID&, const std::vector<std::string>&) override {}
};

} // namespace vx::tk::branding
