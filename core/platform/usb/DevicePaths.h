#pragma once
// The texts that name a USB device across the system, and the small searches over device lists
// that use them.

#include "core/platform/usb/Bus.h"
#include "core/platform/usb/Device.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::sys::usb {

using DeviceList = std::vector<std::shared_ptr<Device>>;

// The text up to its first NUL; bytes 127 and above become "?".
std::string toAsciiText(const std::string& text);

// The device path: "\\0x" + vendor (4 upper-case digits), "\\0x" + product (upper-case, no
// leading zeros), "\\" + serial (unchanged), "\\MI_0" + interface number (upper-case hex of its
// unsigned 32-bit value).
std::string makeDevicePath(std::uint16_t vendorId, std::uint16_t productId,
                           const std::string& serialNumber, std::int32_t interfaceNumber);

// The location text: the serial number (as ASCII text), prefixed with the product id as four
// lower-case digits and "-" unless it begins so already (compared without regard to case);
// without a serial number the product id, "---#" and the device number as three decimal digits.
// The vendor id is not used.
std::string makeLocationText(std::uint16_t vendorId, std::uint16_t productId,
                             std::uint8_t deviceNumber, const std::string& serialNumber);

// "USB_" + the location text: the one rule for every device's connection name.
std::string makeConnectionName(std::uint16_t productId, std::uint8_t deviceNumber,
                               const std::string& serialNumber);

// The product id read from characters 4 to 7 of a name that contains "USB_" and has at least 8
// characters; 0 otherwise or when they do not begin with a hexadecimal digit.
std::int32_t productIdFromConnectionName(const std::string& name);

// The first device that has a device path equal to the text without regard to case.
std::shared_ptr<Device> findDeviceByDevicePath(const DeviceList& devices, const std::string& path);

// The first device whose ids are the VID and PID of a Windows device-interface path
// ("\\?\USB#VID_xxxx&PID_xxxx..."); null when the text does not hold both.
std::shared_ptr<Device> findDeviceByInterfacePath(const DeviceList& devices,
                                                  const std::string& text);

// The bus's devices of that vendor, in their order.
DeviceList filterDevicesById(Bus& bus, std::uint16_t vendorId);

} // namespace vx::sys::usb
