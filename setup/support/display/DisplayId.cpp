/*
 * Turns a raw device record of the platform into an identity, compares identities in two degrees
 * of strictness and writes them as text. The looser comparison recognises a device after it was
 * renumbered or renamed, the stricter one tells whether its identity is still up to date.
 */
#include "setup/support/display/DisplayId.h"

#include "core/sys/text/StringUtils.h"

#include <cstring>
#include <vector>

namespace vx::sys::display {

namespace {

// A fixed-size field of the record need not end in a zero; the text never runs past it.
template <std::size_t Size> std::string recordText(const char (&field)[Size]) {
    const void* zero = std::memchr(field, 0, Size);
    const std::size_t length =
        zero == nullptr ? Size : static_cast<std::size_t>(static_cast<const char*>(zero) - field);
    return std::string(field, length);
}

} // namespace

std::ostream& operator<<(std::ostream& stream, const DisplayId& id) {
    return stream << id.toString();
}

GdiDisplayId::GdiDisplayId(const std::string& deviceName)
    : DisplayId(deviceName), deviceName_(deviceName) {}

std::string GdiDisplayId::toShortString() const {
    if (displayNumber_ == -1)
        return "Mirror";
    return "DisplayId: " + std::to_string(displayNumber_);
}

std::string GdiDisplayId::toString() const {
    return toShortString()
        .append(" displayDeviceIndex: ")
        .append(std::to_string(displayDeviceIndex_))
        .append(" Name: ")
        .append(deviceName_);
}

// Two identities that differ only in their indexes are still equal, whereas a new number, name or
// description makes them unequal even for the same device.
bool GdiDisplayId::equals(const GdiDisplayId& other) const {
    return displayNumber_ == other.displayNumber_ && deviceName_ == other.deviceName_ &&
           deviceKey_ == other.deviceKey_ && deviceString_ == other.deviceString_ &&
           deviceId_ == other.deviceId_;
}

// Leaves out number, name and description: a device going from number 1 to 2 with key, index and
// device id kept fails equals but passes here.
bool GdiDisplayId::sameDevice(const GdiDisplayId& other) const {
    return deviceKey_ == other.deviceKey_ && displayDeviceIndex_ == other.displayDeviceIndex_ &&
           deviceId_ == other.deviceId_;
}

GdiDisplayId makeGdiDisplayId(const os::display::DisplayDeviceRecord& record,
                              std::int32_t displayDeviceIndex, std::int32_t displayNumber,
                              std::int32_t enumerationIndex) {
    // The device name goes through the constructor because the Identity base is named with it too;
    // the other fields are filled in afterwards.
    GdiDisplayId id(recordText(record.deviceName));
    id.displayNumber_ = displayNumber;
    id.displayDeviceIndex_ = displayDeviceIndex;
    id.enumerationIndex_ = enumerationIndex;
    id.deviceKey_ = recordText(record.deviceKey);
    id.deviceString_ = recordText(record.deviceString);
    id.deviceId_ = recordText(record.deviceId);
    return id;
}

bool isVgaSave(const GdiDisplayId& id) {
    std::vector<std::string> parts;
    split(id.deviceKey(), parts, "\\");
    // The size test comes first because parts.size() is unsigned: with fewer than two parts the
    // subtraction would wrap round to a huge index. A key ending in "\VgaSave\Device0" passes if
    // the description is empty.
    return parts.size() >= 2 && parts[parts.size() - 2] == "VgaSave" && id.deviceString().empty();
}

} // namespace vx::sys::display
