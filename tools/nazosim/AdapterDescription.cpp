/*
 * Turns a line-based text into the settings of a simulated adapter, and builds two ready-made
 * settings in code. parseAdapterDescription starts from the defaults of the struct, so a key left
 * out keeps its default, and it stops at the first bad line without returning a partial
 * description. The small parsers in description_text check form and range; a false result from
 * them becomes an error that names the line. The order of lines matters for outputs: each output
 * line appends one, and an edid line fills the output added last.
 */
#include "tools/nazosim/AdapterDescription.h"

#include "tools/nazosim/SampleEdid.h"

#include <charconv>
#include <sstream>

namespace vx::nazosim {

namespace description_text {

// Reads decimal, or hexadecimal after 0x or 0X: "0x3000" gives 12288. The whole text has to be
// consumed, so "12a", a sign, an empty text and a bare "0x" fail, as does a number too large for
// 64 bits. A value above the limit returns false but has already been stored, so look at the
// result first.
bool parseNumber(const std::string& text, std::uint64_t limit, std::uint64_t& value) {
    int base = 10;
    std::size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    const auto [end, error] = std::from_chars(first, last, value, base);
    return error == std::errc() && end == last && first != last && value <= limit;
}

// Takes two digits a byte, so "00FF" gives 0 and 255. The vector is replaced, not extended. A pair
// such as "1G" parses as 1 but ends early, which the check of the end pointer catches; the bytes
// before it stay in the vector.
bool parseHex(const std::string& text, std::vector<std::uint8_t>& bytes) {
    if (text.size() % 2 != 0 || text.size() / 2 > 1024)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        const auto [end, error] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (error != std::errc() || end != text.data() + i + 2)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

bool parseVersion(const std::string& text, std::uint8_t (&version)[3]) {
    std::istringstream parts(text);
    std::string part;
    for (int i = 0; i < 3; ++i) {
        std::uint64_t value = 0;
        if (!std::getline(parts, part, '.') || !parseNumber(part, 255, value))
            return false;
        version[i] = static_cast<std::uint8_t>(value);
    }
    return !std::getline(parts, part, '.');
}

} // namespace description_text

// Both results are assigned after the last check, so a false return leaves the caller's address
// and port as they were.
bool parseNetworkPath(const std::string& text, std::uint32_t& address, std::uint16_t& port) {
    const std::size_t colon = text.find(':');
    std::istringstream parts(text.substr(0, colon));
    std::string part;
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint64_t byte = 0;
        if (!std::getline(parts, part, '.') || part.size() > 3 ||
            !description_text::parseNumber(part, 255, byte) || part.find('x') != std::string::npos)
            return false;
        value = (value << 8) | static_cast<std::uint32_t>(byte);
    }
    if (std::getline(parts, part, '.'))
        return false;
    std::uint64_t number = 0;
    // The port is optional, but a colon must be followed by one to five characters that parse to
    // at most 65535. Without a colon the number stays 0.
    if (colon != std::string::npos &&
        (text.size() - colon - 1 > 5 ||
         !description_text::parseNumber(text.substr(colon + 1), 65535, number)))
        return false;
    address = value;
    port = static_cast<std::uint16_t>(number);
    return true;
}

std::optional<AdapterDescription> parseAdapterDescription(const std::string& text,
                                                          std::string& error) {
    using namespace description_text;
    AdapterDescription description;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    // Fills the error and returns nullopt, which becomes the empty optional of the caller's
    // return. The line number is captured by reference, so the message carries the count at the
    // moment of failure, skipped lines included.
    const auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(number) + ": " + why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#')
            continue;
        std::vector<std::string> values;
        for (std::string word; words >> word;)
            values.push_back(word);
        std::uint64_t value = 0;
        // Wants exactly one value after the key and leaves it in `value`, which the branches read
        // only once this test has passed.
        const auto single = [&](std::uint64_t limit) {
            return values.size() == 1 && parseNumber(values[0], limit, value);
        };
        if (key == "chip") {
            if (!single(2))
                return fail("chip family 0 to 2 expected");
            description.chipFamily = static_cast<std::uint8_t>(value);
        } else if (key == "memory") {
            if (!single(0xFFFFFFFF))
                return fail("memory size in bytes expected");
            description.memorySize = static_cast<std::uint32_t>(value);
        } else if (key == "firmware") {
            if (values.size() != 2 || !parseVersion(values[0], description.firmwareVersion) ||
                !parseNumber(values[1], 0xFFFFFFFF, value))
                return fail("firmware version a.b.c and build expected");
            description.firmwareBuild = static_cast<std::uint32_t>(value);
        } else if (key == "sku") {
            if (!single(0xFFFFFFFF))
                return fail("product code expected");
            description.sku = static_cast<std::uint32_t>(value);
        } else if (key == "compatibility") {
            if (!single(255))
                return fail("compatibility code expected");
            description.compatibilityCode = static_cast<std::uint8_t>(value);
        } else if (key == "heads") {
            if (!single(8) || value == 0)
                return fail("1 to 8 heads expected");
            description.headCount = static_cast<std::uint8_t>(value);
        } else if (key == "units") {
            if (!single(255))
                return fail("unit count expected");
            description.unitCount = static_cast<std::uint8_t>(value);
        } else if (key == "output") {
            if (values.size() != 2 || !parseNumber(values[0], 255, value) ||
                (values[1] != "present" && values[1] != "absent"))
                return fail("connector kind and present/absent expected");
            if (description.outputs.size() >= 8)
                return fail("at most 8 outputs");
            OutputDescription output;
            output.connectorKind = static_cast<std::uint8_t>(value);
            output.presence = values[1] == "present" ? 3 : 0;
            // The size before the push is the index of the new output, so priorities run 0, 1, 2
            // in the order of the lines.
            output.priority = static_cast<std::uint8_t>(description.outputs.size());
            description.outputs.push_back(output);
        } else if (key == "edid") {
            if (description.outputs.empty())
                return fail("edid before any output");
            if (values.size() != 1 || !parseHex(values[0], description.outputs.back().edid))
                return fail("EDID of at most 1024 bytes in hexadecimal expected");
        } else if (key == "network") {
            if (values.size() != 1 ||
                !parseNetworkPath(values[0], description.networkAddress, description.networkPort) ||
                description.networkAddress == 0)
                return fail("network address a.b.c.d or a.b.c.d:port expected");
        } else {
            return fail("unknown key");
        }
    }
    return description;
}

AdapterDescription defaultAdapterDescription() {
    AdapterDescription description;
    OutputDescription first;
    first.presence = 3;
    first.edid = sampleEdid(0);
    OutputDescription second;
    second.priority = 1;
    description.outputs = {first, second};
    return description;
}

AdapterDescription demoAdapterDescription(int width, int height) {
    AdapterDescription description;
    MonitorModel studio;
    studio.name = "Vextrel Studio";
    studio.serial = "VS27-00412";
    studio.width = width;
    studio.height = height;
    studio.diagonalInches = 27;
    // Copied after the size is set, so both monitors get the requested width and height.
    MonitorModel office = studio;
    office.maker[0] = 'N';
    office.maker[1] = 'Z';
    office.maker[2] = 'O';
    office.name = "Nazo Office";
    office.serial = "NO24-19077";
    office.diagonalInches = 24;
    OutputDescription first;
    first.connectorKind = 4;
    first.presence = 3;
    first.edid = monitorEdid(studio);
    // Takes over connector kind and presence, and the first EDID too, which has to be replaced
    // below or both outputs would report the same monitor.
    OutputDescription second = first;
    second.priority = 1;
    second.edid = monitorEdid(office);
    description.outputs = {first, second};
    // Four compression units a head: a frame of text, pictures and video uses as many qualities.
    description.unitCount = 8;
    return description;
}

} // namespace vx::nazosim
