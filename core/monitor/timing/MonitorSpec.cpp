/*
 * Builds the texts that identify a monitor from the numbers and strings of its EDID. The longer
 * texts are put together from the shorter ones: idText joins productText and serialPart, and
 * productText starts with manufacturerText. Validity is tested when a text is asked for and not at
 * construction, because the fields are public and may change in between.
 */
#include "core/monitor/timing/MonitorSpec.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace vx::sys {
namespace {

constexpr std::size_t descriptorTextCapacity = 13;

std::string hexDigits(std::uint32_t value, int digits) {
    char text[16];
    // The width is a minimum, padded with zeros; a 32-bit value needs at most eight digits, so the
    // buffer suffices for the widths used here.
    std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
    return text;
}

} // namespace

MonitorIdentity::MonitorIdentity(std::uint16_t manufacturerId, std::uint16_t productCode,
                                 std::string monitorName, std::vector<std::string> monitorNames)
    : manufacturer(manufacturerId),
      product(manufacturerId == 8944 && productCode == 9846 ? std::uint16_t{9845} : productCode),
      name(std::move(monitorName)), names(std::move(monitorNames)) {}

bool MonitorIdentity::isValid() const {
    if ((manufacturer & 0x7C00) == 0 || (manufacturer & 0x03E0) == 0 || (manufacturer & 0x1F) == 0)
        return false;
    if (name.size() > descriptorTextCapacity || names.size() > 4)
        return false;
    for (const std::string& entry : names)
        if (entry.size() > descriptorTextCapacity)
            return false;
    return true;
}

std::string MonitorIdentity::manufacturerText() const {
    std::string text;
    // Takes the letters from the highest bits down and ignores bit 15: 0x0443 holds 1, 2, 3 and
    // gives "ABC".
    for (int shift = 10; shift >= 0; shift -= 5)
        text += static_cast<char>(((manufacturer >> shift) & 0x1F) + 0x40);
    return text;
}

std::string MonitorIdentity::productText() const {
    if (!isValid())
        return {};
    return manufacturerText() + hexDigits(product, 4);
}

std::string MonitorIdentity::displayText() const {
    if (!isValid())
        return "Invalid MonitorType";
    return productText() + " (" + name + ")";
}

std::ostream& operator<<(std::ostream& stream, const MonitorIdentity& identity) {
    return stream << identity.displayText();
}

MonitorSpec::MonitorSpec(const MonitorIdentity& identity, std::uint16_t manufactureYear,
                         std::uint8_t manufactureWeek, std::uint32_t serialNumber,
                         std::string serialNumberText)
    : MonitorIdentity(identity), year(manufactureYear), week(manufactureWeek), serial(serialNumber),
      serialText(std::move(serialNumberText)) {}

std::string MonitorSpec::serialPart() const {
    if (!isValid())
        return {};
    if (!serialText.empty())
        return serialText;
    // Year 2015, week 7 and serial 0x1A2B give "2015.7.00001A2B"; with week 0 the text is
    // "2015.00001A2B".
    std::string text = std::to_string(year);
    if (week != 0)
        text.append(".").append(std::to_string(week));
    return text.append(".").append(hexDigits(serial, 8));
}

std::string MonitorSpec::idText() const {
    if (!isValid())
        return {};
    return productText() + "-" + serialPart();
}

std::string monitorTextForName(const std::string& text) {
    std::string safe = text;
    for (char& c : safe) {
        const auto byte = static_cast<unsigned char>(c);
        // The range test comes first because strchr would also find a zero byte, as the end of its
        // string. The unsigned copy makes bytes from 0x80 up compare as large values, not negative
        // ones.
        if (byte < 0x20 || byte > 0x7E || std::strchr("\\/:*?\"<>", c) != nullptr)
            c = '#';
    }
    return safe;
}

} // namespace vx::sys
