// The ".reg" export text of a hive: a header line per key, one line per value. Volatile keys
// carry a ";volatile" comment line before their header; a ";boot " comment line after the file
// header names the boot the hive was written in, so that the next boot drops those keys.

#include "os/linux/RegistryModel.h"

#include <cstdio>
#include <sstream>

namespace vx::os::linux_backend::registry {

namespace {

constexpr const char* fileHeader = "Windows Registry Editor Version 5.00";
constexpr const char* volatileMarker = ";volatile";
constexpr const char* bootMarker = ";boot ";
constexpr std::uint32_t typeSz = 1;
constexpr std::uint32_t typeBinary = 3;
constexpr std::uint32_t typeDword = 4;

std::string quoted(const std::u16string& text) {
    std::string result = "\"";
    for (const char c : toUtf8(text)) {
        if (c == '"' || c == '\\')
            result.push_back('\\');
        result.push_back(c);
    }
    return result + "\"";
}

// The data of a string value when it can be written as quoted text: one terminating zero, no
// other zero, no line break.
bool plainText(const RegValue& value, std::u16string& text) {
    if (value.type != typeSz || value.data.size() < 2 || value.data.size() % 2 != 0)
        return false;
    text.clear();
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2)
        text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
    if (text.back() != 0)
        return false;
    text.pop_back();
    return text.find_first_of(u"\0\r\n", 0, 3) == std::u16string::npos;
}

std::string dataText(const RegValue& value) {
    std::u16string text;
    if (plainText(value, text))
        return quoted(text);
    char buffer[16];
    if (value.type == typeDword && value.data.size() == 4) {
        const std::uint32_t number = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
                                     (static_cast<std::uint32_t>(value.data[3]) << 24);
        std::snprintf(buffer, sizeof buffer, "dword:%08x", number);
        return buffer;
    }
    std::string result;
    if (value.type == typeBinary) {
        result = "hex:";
    } else {
        std::snprintf(buffer, sizeof buffer, "hex(%x):", value.type);
        result = buffer;
    }
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", value.data[i]);
        result += buffer;
    }
    return result;
}

void formatNode(const RegNode& node, const std::string& path, bool isRoot, std::string& out) {
    if (!isRoot || !node.values.empty()) {
        out += "\n";
        if (node.isVolatile)
            out += std::string(volatileMarker) + "\n";
        out += "[" + path + "]\n";
        for (const RegValue& value : node.values)
            out += (value.name.empty() ? std::string("@") : quoted(value.name)) + "=" +
                   dataText(value) + "\n";
    }
    for (const auto& child : node.children)
        formatNode(*child, path + "\\" + toUtf8(child->name), false, out);
}

// Reads a quoted text starting at line[position] == '"'; position ends after the closing quote.
bool readQuoted(const std::string& line, std::size_t& position, std::string& text) {
    text.clear();
    for (++position; position < line.size(); ++position) {
        char c = line[position];
        if (c == '"') {
            ++position;
            return true;
        }
        if (c == '\\' && position + 1 < line.size())
            c = line[++position];
        text.push_back(c);
    }
    return false;
}

bool readHexBytes(const std::string& text, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t comma = text.find(',', position);
        const std::string item = text.substr(
            position, comma == std::string::npos ? std::string::npos : comma - position);
        if (item.empty() || item.size() > 2)
            return false;
        unsigned number = 0;
        if (std::sscanf(item.c_str(), "%2x", &number) != 1)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(number));
        if (comma == std::string::npos)
            break;
        position = comma + 1;
    }
    return true;
}

bool readValue(const std::string& line, RegValue& value) {
    std::size_t position = 0;
    std::string name;
    if (line[0] == '@') {
        position = 1;
    } else if (!readQuoted(line, position, name)) {
        return false;
    }
    if (position >= line.size() || line[position] != '=')
        return false;
    value.name = fromUtf8(name);
    const std::string data = line.substr(position + 1);
    if (!data.empty() && data[0] == '"') {
        std::size_t start = 0;
        std::string text;
        if (!readQuoted(data, start, text))
            return false;
        value.type = typeSz;
        value.data.clear();
        for (const char16_t unit : fromUtf8(text) + u'\0') {
            value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return true;
    }
    if (data.rfind("dword:", 0) == 0) {
        unsigned long number = 0;
        if (std::sscanf(data.c_str() + 6, "%8lx", &number) != 1)
            return false;
        value.type = typeDword;
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16),
                      static_cast<std::uint8_t>(number >> 24)};
        return true;
    }
    if (data.rfind("hex:", 0) == 0) {
        value.type = typeBinary;
        return readHexBytes(data.substr(4), value.data);
    }
    unsigned type = 0;
    const std::size_t close = data.find("):");
    if (data.rfind("hex(", 0) == 0 && close != std::string::npos &&
        std::sscanf(data.c_str() + 4, "%x", &type) == 1) {
        value.type = type;
        return readHexBytes(data.substr(close + 2), value.data);
    }
    return false;
}

} // namespace

std::string formatHive(const RegNode& root, HiveId hive, const std::string& bootId) {
    std::string out = fileHeader;
    out += "\n";
    if (!bootId.empty())
        out += bootMarker + bootId + "\n";
    formatNode(root, toUtf8(hiveName(hive)), true, out);
    return out;
}

std::string parseHive(const std::string& text, HiveId hive, RegNode& root) {
    std::string bootId;
    root = RegNode{};
    root.name = hiveName(hive);
    std::istringstream lines(text);
    std::string line;
    RegNode* current = nullptr;
    bool nextVolatile = false;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (line == volatileMarker) {
            nextVolatile = true;
            continue;
        }
        if (line.rfind(bootMarker, 0) == 0) {
            bootId = line.substr(std::char_traits<char>::length(bootMarker));
            continue;
        }
        if (line[0] == '[' && line.back() == ']') {
            const std::vector<std::u16string> parts =
                splitKeyPath(fromUtf8(line.substr(1, line.size() - 2)));
            current = nullptr;
            if (!parts.empty() && sameName(parts[0], root.name)) {
                current = &root;
                for (std::size_t i = 1; i < parts.size(); ++i) {
                    RegNode* child = current->findChild(parts[i]);
                    current = child != nullptr ? child : &current->addChild(parts[i], false);
                }
                if (current != &root)
                    current->isVolatile = nextVolatile;
            }
            nextVolatile = false;
            continue;
        }
        RegValue value;
        if (current != nullptr && (line[0] == '"' || line[0] == '@') && readValue(line, value)) {
            if (RegValue* existing = current->findValue(value.name))
                *existing = std::move(value);
            else
                current->values.push_back(std::move(value));
        }
    }
    return bootId;
}

} // namespace vx::os::linux_backend::registry
