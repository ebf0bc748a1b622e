/*
 * Sorts USB devices into adapter generations by vendor ID and the first alternate setting of
 * interface 0. makerSettingOf() yields null for another vendor's device, and the interface tests
 * treat null as no match. The two find functions apply those tests to the devices of the bus and
 * skip null entries.
 */
#include "core/legacy/links/UsbClassification.h"

#include "core/platform/branding/BrandingInterfaces.h"
#include "core/platform/usb/DevicePaths.h"
#include "core/platform/usb/descriptors/ConfigurationQueries.h"

namespace vx::nazo {

namespace {
const sys::usb::AlternateSetting* makerSettingOf(const sys::usb::Device& device) {
    if (device.vendorId() != tk::branding::makerUsbVendorId)
        return nullptr;
    return sys::usb::firstAlternateSetting(device, 0);
}

bool isVendorInterface(const sys::usb::Device& device, std::uint8_t protocol) {
    const sys::usb::AlternateSetting* setting = makerSettingOf(device);
    // The null test must come first, as the other two conditions read through the pointer.
    return setting != nullptr && sys::usb::isVendorSetting(*setting, protocol) &&
           !setting->endpoints.empty();
}
} // namespace

bool isVx3Interface(const sys::usb::Device& device) {
    return isVendorInterface(device, 3);
}

bool isFirstGenerationInterface(const sys::usb::Device& device) {
    return isVendorInterface(device, 0);
}

bool isFirmwareUpdateInterface(const sys::usb::Device& device) {
    const sys::usb::AlternateSetting* setting = makerSettingOf(device);
    // The endpoint rule is the reverse of the one in isVendorInterface().
    return setting != nullptr && setting->interfaceClass == 0xFE && setting->endpoints.empty();
}

std::vector<std::shared_ptr<sys::usb::Device>> findVx3UsbDevices(sys::usb::Bus& bus) {
    std::vector<std::shared_ptr<sys::usb::Device>> found;
    for (const auto& device : sys::usb::filterDevicesById(bus, tk::branding::makerUsbVendorId))
        if (device && isVx3Interface(*device))
            found.push_back(device);
    return found;
}

std::vector<std::shared_ptr<sys::usb::Device>> findFirstGenerationUsbDevices(sys::usb::Bus& bus) {
    std::vector<std::shared_ptr<sys::usb::Device>> found;
    // The two tests need different protocols and cannot both pass for one setting. Joined in one
    // condition, they add a device at most once, and the result does not say which test it passed.
    for (const auto& device : sys::usb::filterDevicesById(bus, tk::branding::makerUsbVendorId))
        if (device && (isFirstGenerationInterface(*device) || isVx3Interface(*device)))
            found.push_back(device);
    return found;
}

} // namespace vx::nazo
