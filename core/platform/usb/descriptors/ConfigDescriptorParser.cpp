/*
 * Turns raw descriptor bytes into a configuration by stepping a cursor from one length-prefixed
 * descriptor to the next. The parse hands one shared cursor between its interface loop and the
 * endpoint reader, so each goes on where the other stopped. The pipe lookup walks the same bytes
 * by itself and does not use the parsed result.
 */
#include "core/platform/usb/descriptors/ConfigDescriptorParser.h"

#include <cstddef>

namespace vx::sys::usb {

namespace config_descriptor_parser {

constexpr std::uint8_t InterfaceType = 4;
constexpr std::uint8_t EndpointType = 5;
// The bytes read of each kind: interface up to its protocol (byte 7), endpoint up to its packet
// size (bytes 4 and 5), the configuration up to its value (byte 5).
constexpr std::size_t InterfaceBytes = 8;
constexpr std::size_t EndpointBytes = 6;
constexpr std::size_t ConfigurationBytes = 6;

// Walks whole descriptors: the one at the cursor is valid while its length is at least 2 and
// within the bytes left.
class Cursor {
public:
    // Keeps a reference to the bytes, so they must outlive the cursor. A start beyond the end is
    // allowed and simply makes it invalid.
    Cursor(const std::vector<std::uint8_t>& raw, std::size_t start) : raw_(raw), at_(start) {}

    bool valid() const {
        // Both the length and the type byte must exist before either is read. Passing this test
        // also keeps the subtraction below from wrapping: at offset 9 of 18 bytes, a length of 9
        // is accepted and 10 is not.
        if (at_ + 2 > raw_.size())
            return false;
        const std::size_t length = raw_[at_];
        return length >= 2 && length <= raw_.size() - at_;
    }
    std::size_t length() const { return raw_[at_]; }
    std::uint8_t type() const { return raw_[at_ + 1]; }
    std::uint8_t byte(std::size_t offset) const { return raw_[at_ + offset]; }
    const std::uint8_t* begin() const { return raw_.data() + at_; }
    // Call only while valid: a length of at least 2 guarantees progress, so every walk ends.
    void advance() { at_ += length(); }

private:
    const std::vector<std::uint8_t>& raw_;
    std::size_t at_;
};

void appendWhole(std::vector<std::uint8_t>& to, const Cursor& cursor) {
    to.insert(to.end(), cursor.begin(), cursor.begin() + cursor.length());
}

// False when an endpoint descriptor is too short to read, which ends the parse.
bool readEndpoints(Cursor& cursor, AlternateSetting& setting) {
    while (cursor.valid()) {
        // The cursor stays on the interface descriptor, for the caller to decide whether it is
        // another setting or another interface.
        if (cursor.type() == InterfaceType)
            return true;
        if (cursor.type() == EndpointType) {
            if (cursor.length() < EndpointBytes)
                return false;
            // The packet size is little-endian: bytes 0x00 and 0x02 give 512.
            setting.endpoints.push_back(
                Endpoint{cursor.byte(2), cursor.byte(3),
                         static_cast<std::uint16_t>(cursor.byte(4) | (cursor.byte(5) << 8))});
        } else {
            appendWhole(setting.extra, cursor);
        }
        cursor.advance();
    }
    return true;
}

} // namespace config_descriptor_parser

ParsedConfigDescriptor parseConfigDescriptor(const std::vector<std::uint8_t>& raw) {
    using namespace config_descriptor_parser;
    ParsedConfigDescriptor parsed;
    if (raw.size() < ConfigurationBytes || raw[0] < 2)
        return parsed;

    Configuration configuration;
    configuration.configurationValue = raw[5];
    // Starting at the descriptor's own stated length skips any bytes it carries beyond the six
    // read here.
    Cursor cursor(raw, raw[0]);
    bool intact = true;
    // The first pass gathers the settings of one interface. With two announced interfaces, it
    // stops at the descriptor of the second without advancing; the next pass meets that same
    // descriptor, stops at once and adds an empty list, which keeps the list count equal to the
    // announced one.
    for (unsigned entry = 0; entry < raw[4]; ++entry) {
        std::vector<AlternateSetting> settings;
        while (intact && cursor.valid()) {
            if (cursor.type() != InterfaceType) {
                appendWhole(configuration.extra, cursor);
                cursor.advance();
                continue;
            }
            if (cursor.length() < InterfaceBytes) {
                // Clearing the flag, and not just leaving the loop, makes the remaining passes add
                // empty lists without reading on.
                intact = false;
                break;
            }
            if (parsed.interfaceNumber == -1)
                parsed.interfaceNumber = cursor.byte(2);
            else if (cursor.byte(2) != parsed.interfaceNumber)
                break;
            AlternateSetting setting;
            setting.interfaceClass = cursor.byte(5);
            setting.interfaceSubClass = cursor.byte(6);
            setting.interfaceProtocol = cursor.byte(7);
            cursor.advance();
            intact = readEndpoints(cursor, setting);
            // The setting is kept even when a short endpoint descriptor ended the parse, with the
            // endpoints read before it.
            settings.push_back(std::move(setting));
        }
        configuration.interfaces.push_back(std::move(settings));
    }
    parsed.configurations.push_back(std::move(configuration));
    return parsed;
}

std::int32_t pipeIndexOf(const std::vector<std::uint8_t>& raw, std::uint8_t endpoint) {
    using namespace config_descriptor_parser;
    if (raw.size() < ConfigurationBytes || raw[0] < 2)
        return -1;
    std::int32_t index = 0;
    for (Cursor cursor(raw, raw[0]); cursor.valid(); cursor.advance()) {
        // Short endpoint descriptors take no index. Full ones are counted across all interfaces
        // and settings, so the index does not start again at each interface.
        if (cursor.type() != EndpointType || cursor.length() < EndpointBytes)
            continue;
        if (cursor.byte(2) == endpoint)
            return index;
        ++index;
    }
    return -1;
}

} // namespace vx::sys::usb
