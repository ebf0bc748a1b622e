#pragma once
// Who a monitor is, as its EDID says: maker, product, names, date and serial number.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::sys {

class MonitorIdentity {
public:
    MonitorIdentity() = default;
    // Product 9846 of manufacturer 8944 is stored as 9845; every other pair as given.
    MonitorIdentity(std::uint16_t manufacturer, std::uint16_t product, std::string name,
                    std::vector<std::string> names);

    // Three non-zero letter codes, and names that fit display descriptors (at most four of at
    // most 13 characters).
    bool isValid() const;
    // Always three characters, code + 0x40 each.
    std::string manufacturerText() const;
    // Letters and the product as four upper-case hexadecimal digits; empty when invalid.
    std::string productText() const;
    // productText, " (", name, ")"; "Invalid MonitorType" when invalid.
    std::string displayText() const;

    // Three 5-bit letter codes in bits 14-10, 9-5 and 4-0; 1 stands for A.
    std::uint16_t manufacturer = 0;
    std::uint16_t product = 0;
    std::string name;
    std::vector<std::string> names;
};

std::ostream& operator<<(std::ostream& stream, const MonitorIdentity& identity);

class MonitorSpec : public MonitorIdentity {
public:
    MonitorSpec() = default;
    MonitorSpec(const MonitorIdentity& identity, std::uint16_t year, std::uint8_t week,
                std::uint32_t serial, std::string serialText);

    // The serial text when there is one, else year[.week].serial in eight hexadecimal digits;
    // empty when the identity is invalid.
    std::string serialPart() const;
    // productText, "-", serialPart; empty when invalid.
    std::string idText() const;

    std::uint16_t year = 0;
    // 0 when not given.
    std::uint8_t week = 0;
    std::uint32_t serial = 0;
    std::string serialText;
};

// Monitor texts (names, serial texts) are the monitor's data. Where one becomes part of a file
// name or a registry key it goes through this: every byte outside 0x20 to 0x7E and each of
// \ / : * ? " < > becomes "#", so that the text names exactly one entry in one folder or key.
std::string monitorTextForName(const std::string& text);

} // namespace vx::sys
