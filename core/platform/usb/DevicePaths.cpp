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

std::string upperHex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, static_cast<unsigned>(value));
    return text;
}

bool beginsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) !=
            std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    }
    return true;
}

// A hexadecimal number at the start of the text; false when it begins with no digit. Digits past
// eight would overflow 32 bits: the value then cannot be an id and matches nothing.
bool readHex(const std::string& text, std::size_t& at, std::uint64_t& value) {
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && hexDigitValue(text[at]) >= 0) {
        if (value <= 0xFFFFFFFFu)
            value = value * 16 + static_cast<std::uint64_t>(hexDigitValue(text[at]));
        ++at;
    }
    return at > start;
}

bool readLiteral(const std::string& text, std::size_t& at, const std::string& literal,
                 bool ignoreCase) {
    if (text.size() - at < literal.size())
        return false;
    const std::string part = text.substr(at, literal.size());
    if (ignoreCase ? !beginsWithIgnoringCase(part, literal) : part != literal)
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
    return "\\\\0x" + upperHex(vendorId, 4) + "\\\\0x" + upperHex(productId, 1) + "\\\\" +
           serialNumber + "\\\\MI_0" + upperHex(static_cast<std::uint32_t>(interfaceNumber), 1);
}

std::string makeLocationText(std::uint16_t, std::uint16_t productId, std::uint8_t deviceNumber,
                             const std::string& serialNumber) {
    const std::string product = device_paths::lowerHex4(productId);
    if (serialNumber.empty()) {
        char number[8];
        std::snprintf(number, sizeof number, "%03u", static_cast<unsigned>(deviceNumber));
        return product + "---#" + number;
    }
    const std::string serial = toAsciiText(serialNumber);
    const std::string prefix = product + "-";
    if (device_paths::beginsWithIgnoringCase(serial, prefix))
        return serial;
    return prefix + serial;
}

std::string makeConnectionName(std::uint16_t productId, std::uint8_t deviceNumber,
                               const std::string& serialNumber) {
    return "USB_" + makeLocationText(0, productId, deviceNumber, serialNumber);
}

std::int32_t productIdFromConnectionName(const std::string& name) {
    if (name.find("USB_") == std::string::npos || name.size() < 8)
        return 0;
    std::int32_t value = 0;
    for (std::size_t i = 4; i < 8; ++i) {
        const int digit = hexDigitValue(name[i]);
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    return value;
}

std::shared_ptr<Device> findDeviceByDevicePath(const DeviceList& devices, const std::string& path) {
    for (const auto& device : devices) {
        const auto* withPath = dynamic_cast<const DevicePath*>(device.get());
        if (withPath != nullptr && equalsIgnoreCase(withPath->devicePath(), path))
            return device;
    }
    return nullptr;
}

std::shared_ptr<Device> findDeviceByInterfacePath(const DeviceList& devices,
                                                  const std::string& text) {
    using device_paths::readHex;
    using device_paths::readLiteral;
    // The platform's scan matches its literal characters exactly and skips no white space
    // inside them.
    std::size_t at = 0;
    std::uint64_t vendor = 0;
    std::uint64_t product = 0;
    if (!readLiteral(text, at, "\\\\?\\USB#VID_", false) || !readHex(text, at, vendor) ||
        !readLiteral(text, at, "&PID_", false) || !readHex(text, at, product))
        return nullptr;
    for (const auto& device : devices) {
        if (device->vendorId() == vendor && device->productId() == product)
            return device;
    }
    return nullptr;
}

DeviceList filterDevicesById(Bus& bus, std::uint16_t vendorId) {
    DeviceList kept;
    for (const auto& device : bus.getDevices()) {
        if (device->vendorId() == vendorId)
            kept.push_back(device);
    }
    return kept;
}

} // namespace vx::sys::usb
