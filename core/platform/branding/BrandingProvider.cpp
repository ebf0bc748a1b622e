/*
 * Finds an adapter on the USB bus, copies its identity into a description and turns that
 * description into display texts. The description filled by describeDevice is the input of
 * brandingFor, which takes the product id as the key of the branding tables and the serial number
 * as the text of the firmware key. brandingFor both writes and reads the settings: the device's
 * own strings are stored first and then serve as a fallback.
 */
#include "core/platform/branding/BrandingProvider.h"

#include "core/platform/branding/DeviceBrandingImpl.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/logger/LogSystem.h"
#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/text/HexText.h"
#include "core/sys/text/StringUtils.h"

#include <exception>
#include <memory>

namespace vx::tk::branding {

namespace {

// Up to four hexadecimal digits (more would not fit the id) after the exact prefix; false
// without at least one.
bool readHexAfter(const std::string& text, std::size_t& at, const char* prefix,
                  std::uint16_t& value) {
    const std::string expected = prefix;
    // The position moves only after a match, so it stays within the text and the next prefix is
    // compared right behind the digits.
    if (text.compare(at, expected.size(), expected) != 0) {
        return false;
    }
    at += expected.size();
    std::uint64_t number = 0;
    if (sys::readHexNumber(text, at, number) == 0 || number > 0xFFFF) {
        return false;
    }
    value = static_cast<std::uint16_t>(number);
    return true;
}

} // namespace

bool idsFromDevicePath(const std::string& path, std::uint16_t& vendorId, std::uint16_t& productId) {
    std::size_t at = 0;
    // "\\?\USB#VID_2E7A&PID_4301#1" gives 0x2E7A and 0x4301. The vendor id may already be written
    // when the product id is missing.
    return readHexAfter(path, at, "\\\\?\\USB#VID_", vendorId) &&
           readHexAfter(path, at, "&PID_", productId);
}

bool BrandingProvider::describeDevice(sys::usb::Bus* bus, IInterfaceNameGetter& names,
                                      const std::string& devicePath,
                                      UsbDeviceDescription& description) {
    if (bus == nullptr) {
        return false;
    }
    std::shared_ptr<sys::usb::Device> chosen;
    for (const auto& device : bus->getDevices()) {
        // A device that does not also implement DevicePath can be found only by its ids below.
        const auto* path = dynamic_cast<const sys::usb::DevicePath*>(device.get());
        if (path != nullptr && sys::equalsIgnoreCase(path->devicePath(), devicePath)) {
            chosen = device;
            break;
        }
    }
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    if (!chosen && idsFromDevicePath(devicePath, vendorId, productId)) {
        for (const auto& device : bus->getDevices()) {
            if (device->vendorId() == vendorId && device->productId() == productId) {
                chosen = device;
                break;
            }
        }
    }
    if (!chosen) {
        return false;
    }
    description.serialNumber = chosen->serialNumber();
    description.productId = chosen->productId();
    description.bcdUsb = chosen->bcdUsb();
    description.vendorId = chosen->vendorId();
    description.product = chosen->product();
    description.manufacturer = chosen->manufacturer();
    // Comes last because the name getter is given the description filled above.
    description.interfaceNames = names.interfaceNames(description);
    return true;
}

BrandingInfo BrandingProvider::brandingFor(const UsbDeviceDescription& description) {
    sys::option::RegistryDataStore root("", true);
    // Product id 0x4301 becomes PID 0x01004301. The sum is never 0, the value for which
    // resolveNodes leaves the nodes unset.
    sys::devices::DeviceBrandingImpl branding(0x01000000u + description.productId, root,
                                              description.serialNumber);
    // Must precede getText, which consults the firmware node only after the PID and product nodes.
    branding.setFirmwareBranding(description.manufacturer, description.product);
    BrandingInfo info;
    info.friendlyName = branding.getText(sys::devices::DeviceNameText);
    info.manufacturer = branding.getText(sys::devices::DeviceManufacturerText);
    return info;
}

} // namespace vx::tk::branding
