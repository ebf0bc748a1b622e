/*
 * Builds the device path, location text and connection name from a device's ids, serial number and
 * device number, and reads such texts back to find a device. makeConnectionName puts "USB_" before
 * makeLocationText's result, which starts with the product id in four hexadecimal digits, and
 * productIdFromConnectionName relies on that place. The searches return the first match in list
 * order.
 */
#include "core/platform/usb/DevicePaths.h"

#include "core/sys/text/HexText.h"
#include "core/sys/text/StringUtils.h"

#include <cctype>
#include <cstdio>

namespace vx::sys::usb {

namespace device_paths {

std::string lowerHex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(value));
    return text;
}

// The width is a minimum, not a limit: 0x12 gives "0012" with width 4 and "12" with width 1, and
// 0x12345 with width 4 keeps its five digits.
std::string upperHex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
    return text;
}

bool beginsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // The casts matter: toupper is undefined for a negative char other than EOF.
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// The literal exactly as written, case included.
bool readLiteral(const std::string& text, std::size_t& at, const std::string& literal) {
    // Needs at to be no greater than the text's size, or the unsigned subtraction wraps. On a
    // mismatch at stays where it was.
    if (text.size() - at < literal.size() || text.compare(at, literal.size(), literal) != 0)
        return false;
    at += literal.size();
    return true;
}

} // namespace device_paths

std::string toAsciiText(const std::string& text) {
    std::string ascii;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0)
            break;
        ascii += byte >= 127 ? '?' : c;
    }
    return ascii;
}

std::string makeDevicePath(std::uint16_t vendorId, std::uint16_t productId,
                           const std::string& serialNumber, std::int32_t interfaceNumber) {
    using device_paths::upperHex;
    // Vendor 0x12AB, product 0x00C4, serial "S1" and interface 0 give "\\0x12AB\\0xC4\\S1\\MI_00".
    // Interface 10 ends in "MI_0A", and -1 in "MI_0FFFFFFFF".
    return "\\\\0x" + upperHex(vendorId, 4) + "\\\\0x" + upperHex(productId, 1) + "\\\\" +
           serialNumber + "\\\\MI_0" + upperHex(static_cast<std::uint32_t>(interfaceNumber), 1);
}

std::string makeLocationText(std::uint16_t, std::uint16_t productId, std::uint8_t deviceNumber,
                             const std::string& serialNumber) {
    const std::string product = device_paths::lowerHex4(productId);
    if (serialNumber.empty()) {
        char number[8];
        // The number is at most 255, so three digits always hold it: product 0x00c4 with device
        // number 7 gives "00c4---#007".
        std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(deviceNumber));
        return product + "---#" + number;
    }
    const std::string serial = toAsciiText(serialNumber);
    const std::string prefix = product + "-";
    // With product 0x00c4, serial "77" becomes "00c4-77", while "00C4-77" is returned with its own
    // upper case and gets no second prefix.
    if (device_paths::beginsWithIgnoringCase(serial, prefix))
        return serial;
    return prefix + serial;
}

std::string makeConnectionName(std::uint16_t productId, std::uint8_t deviceNumber,
                               const std::string& serialNumber) {
    // The vendor id is passed as 0 because makeLocationText ignores it.
    return "USB_" + makeLocationText(0, productId, deviceNumber, serialNumber);
}

std::int32_t productIdFromConnectionName(const std::string& name) {
    if (name.find("USB_") == std::string::npos || name.size() < 8)
        return 0;
    std::size_t at = 4;
    std::uint64_t value = 0;
    // "USB_00c4-77" is read from the first "0" and gives 0xc4, that is 196.
    readHexNumber(name, at, value, 4);
    return static_cast<std::int32_t>(value);
}

std::shared_ptr<Device> findDeviceByDevicePath(const DeviceList& devices, const std::string& path) {
    for (const auto& device : devices) {
        const auto* withPath = dynamic_cast<const DevicePath*>(device.get());
        // Devices that do not implement DevicePath give null from the cast and are passed over.
        if (withPath != nullptr && equalsIgnoreCase(withPath->devicePath(), path))
            return device;
    }
    return nullptr;
}

std::shared_ptr<Device> findDeviceByInterfacePath(const DeviceList& devices,
                                                  const std::string& text) {
    using device_paths::readLiteral;
    // The platform's scan matches its literal characters exactly and skips no white space
    // inside them. An id of more than eight digits stays past 32 bits and matches no device.
    std::size_t at = 0;
    std::uint64_t vendor = 0;
    std::uint64_t product = 0;
    // The tests run left to right on the shared position at, so each starts where the one before
    // stopped; whatever follows the product id is not looked at.
    if (!readLiteral(text, at, "\\\\?\\USB#VID_") || readHexNumber(text, at, vendor) == 0 ||
        !readLiteral(text, at, "&PID_") || readHexNumber(text, at, product) == 0)
        return nullptr;
    for (const auto& device : devices) {
        if (device->vendorId() == vendor && device->productId() == product)
            return device;
    }
    return nullptr;
}

DeviceList filterDevicesById(Bus& bus, std::uint16_t vendorId) {
    DeviceList kept;
    // getDevices returns a copy, which the loop keeps alive, so a device arriving or leaving
    // meanwhile does not disturb it.
    for (const auto& device : bus.getDevices()) {
        if (device->vendorId() == vendorId)
            kept.push_back(device);
    }
    return kept;
}

} // namespace vx::sys::usb
