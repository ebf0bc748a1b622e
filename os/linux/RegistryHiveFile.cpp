// The ".reg" export text of a hive: a header line per key, one line per value. Volatile keys
// carry a ";volatile" comment line before their header; a ";boot " comment line after the file
// header names the boot the hive was written in, so that the next boot drops those keys.
//
// Names may hold any character. In quoted text (value names, string data) a backslash escapes
// '"' and '\', and "\uXXXX" stands for a control character or a lone surrogate. A key path has no
// quotes and "\" separates its keys, so there "%XXXX" stands for those characters and for '%'
// itself. Nothing else is escaped: for ordinary names the text is what an export of the
// platform's registry looks like. Nothing a line could hold is skipped when reading: the file is
// read whole or not at all, since what a reader dropped the next save would make permanent.

#include "os/linux/RegistryHiveFile.h"

#include <cstdio>
#include <set>
#include <string_view>
#include <vector>

namespace vx::os::linux_backend::registry {

namespace hive_text {

constexpr const char* fileHeader = "Windows Registry Editor Version 5.00";
// The volatile marker has to be the whole line. The boot marker is a prefix: the identity follows
// its trailing space and runs to the end of the line.
constexpr std::string_view volatileMarker = ";volatile";
constexpr std::string_view bootMarker = ";boot ";
// These three types have a notation of their own in the text. Any other type is written by number
// as hex(n):, and so is string or dword data that does not fit its short form.
constexpr std::uint32_t typeSz = 1;
constexpr std::uint32_t typeBinary = 3;
constexpr std::uint32_t typeDword = 4;

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit < 0xDC00;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit < 0xE000;
}

// A unit that cannot stand in the text as it is: a control character, which could end or break
// a line, or half of a surrogate pair without its other half, which has no UTF-8 form.
bool needsEscape(const std::u16string& text, std::size_t i) {
    const char16_t unit = text[i];
    if (unit < 0x20 || unit == 0x7F)
        return true;
    // A pair such as D83D DE00 passes unescaped. In D83D D83D DE00 the first unit has no low half
    // after it and is escaped, while the second one pairs up.
    if (isHighSurrogate(unit))
        return i + 1 >= text.size() || !isLowSurrogate(text[i + 1]);
    if (isLowSurrogate(unit))
        return i == 0 || !isHighSurrogate(text[i - 1]);
    return false;
}

std::string escaped(const std::u16string& text, bool keyName) {
    std::string out;
    char buffer[8];
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (needsEscape(text, i) || (keyName && unit == u'%')) {
            if (keyName)
                std::snprintf(buffer, sizeof buffer, "%%%04x", static_cast<unsigned>(unit));
            else
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
            out += buffer;
        } else if (!keyName && (unit == u'"' || unit == u'\\')) {
            out.push_back('\\');
            out.push_back(static_cast<char>(unit));
        } else {
            // A high surrogate that needs no escape has its low half next.
            const std::size_t count = isHighSurrogate(unit) ? 2 : 1;
            // Both halves of a pair go to toUtf8 in one call, since neither half has a UTF-8 form
            // alone. The index then skips the low half, which would otherwise be converted a
            // second time.
            out += toUtf8(text.substr(i, count));
            i += count - 1;
        }
    }
    return out;
}

std::string quotedText(const std::u16string& text) {
    return "\"" + escaped(text, false) + "\"";
}

// The data of a string value when it can be written as quoted text: one terminating zero, no
// other zero, no line break.
bool plainText(const RegValue& value, std::u16string& text) {
    if (value.type != typeSz || value.data.size() < 2 || value.data.size() % 2 != 0)
        return false;
    text.clear();
    // Data bytes are little endian UTF-16: 41 00 00 00 gives the units 0x0041 and 0, and the final
    // zero is then taken off because readData adds it again.
    for (std::size_t i = 0; i + 1 < value.data.size(); i += 2)
        text.push_back(static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8)));
    if (text.back() != 0)
        return false;
    text.pop_back();
    // The explicit length 3 is needed because the set starts with a zero character; without it the
    // set would count as empty and nothing would be found. Text with one of these characters goes
    // out as bytes, whereas other control characters, such as a tab, stay in quoted text as
    // escapes.
    return text.find_first_of(u"\0\r\n", 0, 3) == std::u16string::npos;
}

// Picks the most readable notation that still gives back the same type and bytes. String data 41
// 00 has no terminating zero, so it becomes hex(1):41,00 and not "A", which would read back two
// bytes longer. Dword data that is not exactly four bytes likewise becomes hex(4): and a byte
// list.
std::string dataText(const RegValue& value) {
    std::u16string text;
    if (plainText(value, text))
        return quotedText(text);
    // Sixteen bytes hold the longest result of either format: dword: with eight digits is 14
    // characters, hex(ffffffff): is 14 as well, each plus the terminating zero.
    char buffer[16];
    if (value.type == typeDword && value.data.size() == 4) {
        // The bytes are little endian, so 01 00 00 00 is written as dword:00000001. The top byte
        // is made unsigned before its shift, because as an int it could run into the sign bit.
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
    // Data of zero length leaves just the prefix, for example "hex:", which readHexBytes turns
    // back into an empty list.
    for (std::size_t i = 0; i < value.data.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", value.data[i]);
        result += buffer;
    }
    return result;
}

// Depth first, parents before their children, without recursion: a tree may be deep.
void formatTree(const RegNode& root, const std::string& rootPath, std::string& out) {
    // The node is borrowed, so the tree must not change while it is being written. The path is
    // already escaped and is extended by one name per level.
    struct Pending {
        const RegNode* node;
        std::string path;
    };
    std::vector<Pending> stack{{&root, rootPath}};
    while (!stack.empty()) {
        Pending next = std::move(stack.back());
        stack.pop_back();
        const RegNode& node = *next.node;
        // A key below the root gets its header even without values, or an empty key would be lost.
        // The root exists in any hive, so its header is needed only to carry values.
        if (next.node != &root || !node.values.empty()) {
            out += "\n";
            if (node.isVolatile)
                out += std::string(volatileMarker) + "\n";
            out += "[" + next.path + "]\n";
            for (const RegValue& value : node.values)
                out += (value.name.empty() ? std::string("@") : quotedText(value.name)) + "=" +
                       dataText(value) + "\n";
        }
        // The stack hands out the last entry first, so pushing the children backwards writes them
        // in their stored order, each with its whole subtree before the next sibling.
        for (auto child = node.children.rbegin(); child != node.children.rend(); ++child)
            stack.push_back({child->get(), next.path + "\\" + escaped((*child)->name, true)});
    }
}

// The number that text spells in 1 to maxDigits hexadecimal digits, and nothing else.
bool hexNumber(std::string_view text, std::size_t maxDigits, std::uint32_t& number) {
    // Callers pass at most 8 for maxDigits, which keeps the result within 32 bits. Empty text is
    // refused here, and this is what rejects "dword:" without digits and a stray comma in a byte
    // list. After a failure number may hold a partial value.
    if (text.empty() || text.size() > maxDigits)
        return false;
    number = 0;
    for (const char c : text) {
        std::uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else
            return false;
        number = (number << 4) | digit;
    }
    return true;
}

// Decodes the UTF-8 character at text[position] into units; false on anything but the shortest
// form of a character (no surrogates, nothing beyond U+10FFFF).
bool readUtf8(std::string_view text, std::size_t& position, std::u16string& units) {
    // The caller makes sure that position is inside the text. On failure position and units stay
    // as they were.
    const auto lead = static_cast<unsigned char>(text[position]);
    std::uint32_t point = lead;
    std::size_t extra = 0;
    std::uint32_t least = 0;
    if (lead >= 0x80) {
        // Leads 0x80 to 0xC1 are continuation bytes or could only begin an overlong form, and
        // those from 0xF5 up would lie beyond U+10FFFF. The lead keeps its payload bits, and least
        // is the smallest character that needs this many bytes.
        if (lead >= 0xC2 && lead < 0xE0)
            point = lead & 0x1Fu, extra = 1, least = 0x80;
        else if (lead >= 0xE0 && lead < 0xF0)
            point = lead & 0x0Fu, extra = 2, least = 0x800;
        else if (lead >= 0xF0 && lead < 0xF5)
            point = lead & 0x07u, extra = 3, least = 0x10000;
        else
            return false;
    }
    // Checked before the loop so that a character cut off by the end of the text is refused and
    // not read past.
    if (text.size() - position <= extra)
        return false;
    for (std::size_t i = 1; i <= extra; ++i) {
        const auto next = static_cast<unsigned char>(text[position + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        // Each continuation byte adds six bits: E2 82 AC starts with 0x02, grows to 0x82 and ends
        // as 0x20AC.
        point = (point << 6) | (next & 0x3Fu);
    }
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000))
        return false;
    position += extra + 1;
    if (point >= 0x10000) {
        // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
        // 0x200 give DE00.
        units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(point));
    }
    return true;
}

// Reads the quoted text that starts at line[position] == '"'; position ends after the closing
// quote.
bool readQuoted(std::string_view line, std::size_t& position, std::u16string& text,
                std::string& why) {
    text.clear();
    ++position;
    while (position < line.size()) {
        const char c = line[position];
        if (c == '"') {
            ++position;
            return true;
        }
        if (c != '\\') {
            if (!readUtf8(line, position, text)) {
                why = "quoted text that is not UTF-8";
                return false;
            }
            continue;
        }
        // A backslash at the very end of the line yields a zero here, which matches no escape and
        // so ends in the error below.
        const char next = position + 1 < line.size() ? line[position + 1] : '\0';
        std::uint32_t unit = 0;
        if (next == '"' || next == '\\') {
            text.push_back(static_cast<char16_t>(next));
            position += 2;
        } else if (next == 'u' && line.size() - position >= 6 &&
                   hexNumber(line.substr(position + 2, 4), 4, unit)) {
            // The unit is stored as it is, even half of a surrogate pair, because this is how
            // escaped writes a lone one.
            text.push_back(static_cast<char16_t>(unit));
            position += 6;
        } else {
            why = "an escape in quoted text that is not \\\", \\\\ or \\u and four hexadecimal "
                  "digits";
            return false;
        }
    }
    why = "quoted text without its closing quote";
    return false;
}

// A key's name as a key path spells it.
bool readKeyName(std::string_view text, std::u16string& name, std::string& why) {
    name.clear();
    // A '%' must start a complete escape of five characters, so %0025 reads as a plain '%' and
    // "50%" is an error. Other characters are taken as UTF-8.
    for (std::size_t position = 0; position < text.size();) {
        std::uint32_t unit = 0;
        if (text[position] == '%') {
            if (text.size() - position < 5 || !hexNumber(text.substr(position + 1, 4), 4, unit)) {
                why = "a '%' in a key name that is not followed by four hexadecimal digits";
                return false;
            }
            name.push_back(static_cast<char16_t>(unit));
            position += 5;
        } else if (!readUtf8(text, position, name)) {
            why = "a key name that is not UTF-8";
            return false;
        }
    }
    if (name.empty()) {
        why = "an empty key name";
        return false;
    }
    return true;
}

// Splits at each backslash before any escape is decoded. An empty part is an error from
// readKeyName, so a doubled, leading or trailing backslash fails, as does an empty path.
bool readKeyPath(std::string_view path, std::vector<std::u16string>& parts, std::string& why) {
    parts.clear();
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        std::u16string name;
        if (!readKeyName(path.substr(start, end == std::string_view::npos ? end : end - start),
                         name, why))
            return false;
        parts.push_back(std::move(name));
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

bool readHexBytes(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& why) {
    bytes.clear();
    // No text means no bytes, which is valid data. After this point each comma needs a byte on
    // both sides, so "01," fails on the empty piece behind the comma.
    if (text.empty())
        return true;
    std::size_t position = 0;
    while (true) {
        const std::size_t comma = text.find(',', position);
        std::uint32_t number = 0;
        if (!hexNumber(text.substr(position, comma == std::string_view::npos
                                                 ? std::string_view::npos
                                                 : comma - position),
                       2, number)) {
            why = "a byte that is not one or two hexadecimal digits";
            return false;
        }
        bytes.push_back(static_cast<std::uint8_t>(number));
        if (comma == std::string_view::npos)
            return true;
        position = comma + 1;
    }
}

// Reverses dataText: the start of the text decides the type, and the rest must match that notation
// to its end. On failure value may be partly filled, so the caller has to discard it.
bool readData(std::string_view data, RegValue& value, std::string& why) {
    if (!data.empty() && data[0] == '"') {
        std::size_t position = 0;
        std::u16string text;
        if (!readQuoted(data, position, text, why))
            return false;
        if (position != data.size()) {
            why = "text after the closing quote of a string";
            return false;
        }
        value.type = typeSz;
        value.data.clear();
        // The terminating zero that plainText removed is put back, low byte first: "A" becomes 41
        // 00 00 00, and "" becomes the two bytes 00 00.
        for (const char16_t unit : text + u'\0') {
            value.data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
            value.data.push_back(static_cast<std::uint8_t>(unit >> 8));
        }
        return true;
    }
    if (data.substr(0, 6) == "dword:") {
        std::uint32_t number = 0;
        if (!hexNumber(data.substr(6), 8, number)) {
            why = "a dword that is not one to eight hexadecimal digits";
            return false;
        }
        value.type = typeDword;
        value.data = {static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(number >> 8),
                      static_cast<std::uint8_t>(number >> 16),
                      static_cast<std::uint8_t>(number >> 24)};
        return true;
    }
    if (data.substr(0, 4) == "hex:") {
        value.type = typeBinary;
        return readHexBytes(data.substr(4), value.data, why);
    }
    if (data.substr(0, 4) == "hex(") {
        const std::size_t close = data.find(')');
        // The ')' must be followed directly by ':'. The type number goes straight into value.type,
        // so "hex(2):" followed by a byte list gives type 2, while empty parentheses fail in
        // hexNumber.
        if (close == std::string_view::npos || close + 1 >= data.size() || data[close + 1] != ':' ||
            !hexNumber(data.substr(4, close - 4), 8, value.type)) {
            why = "a value type that is not hex( one to eight hexadecimal digits ):";
            return false;
        }
        return readHexBytes(data.substr(close + 2), value.data, why);
    }
    why = "value data that is not a quoted string, dword:, hex: or hex(type):";
    return false;
}

// The line must not be empty; readLine sends only lines that start with '"' or '@'. An '@' stands
// for the empty name, and a name written as "" gives the same result.
bool readValue(std::string_view line, RegValue& value, std::string& why) {
    std::size_t position = 0;
    if (line[0] == '@') {
        position = 1;
        value.name.clear();
    } else if (!readQuoted(line, position, value.name, why)) {
        return false;
    }
    if (position >= line.size() || line[position] != '=') {
        why = "a value name not followed by '='";
        return false;
    }
    return readData(line.substr(position + 1), value, why);
}

// The hive being read, and what has been read of it.
class HiveReader {
public:
    // The root takes the hive's name from here and not from the text, so a file without any key
    // line still yields a named, empty root.
    explicit HiveReader(HiveId hive) { root_.name = hiveName(hive); }

    // Takes the lines after the header in file order, with the line end removed. A false result is
    // final: why is set, and the caller should feed no more lines.
    bool readLine(std::string_view line, std::string& why) {
        if (line.empty()) {
            if (nextVolatile_) {
                why = "a \";volatile\" line not followed by its key";
                return false;
            }
            return true;
        }
        if (line == volatileMarker) {
            if (nextVolatile_) {
                why = "two \";volatile\" lines for one key";
                return false;
            }
            nextVolatile_ = true;
            return true;
        }
        // Between a volatile marker and its key nothing may stand, not even a blank line. This
        // test comes before the other kinds of line so that they need not check for a pending
        // marker.
        if (nextVolatile_ && line[0] != '[') {
            why = "a \";volatile\" line not followed by its key";
            return false;
        }
        if (line.substr(0, bootMarker.size()) == bootMarker) {
            // Accepts one boot line, ahead of any key and with a non-empty identity. An empty
            // bootId_ means that no boot line has been seen, which is why an empty identity cannot
            // be let through.
            if (current_ != nullptr || !bootId_.empty() || line.size() == bootMarker.size()) {
                why = "a \";boot\" line that is not the one line before the first key";
                return false;
            }
            const std::string_view id = line.substr(bootMarker.size());
            // What the system names a boot by is printable; a line break would not read back.
            for (const char c : id) {
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    why = "a control character in the boot identity";
                    return false;
                }
            }
            bootId_ = id;
            return true;
        }
        if (line[0] == '[')
            return readKey(line, why);
        if (line[0] == '"' || line[0] == '@')
            return addValue(line, why);
        why = line[0] == ';' ? "a comment line this program does not write"
                             : "a line that is no key, value or comment";
        return false;
    }

    // To be called after the last line: a volatile marker at the very end of the text has no later
    // line that would expose it.
    bool finish(std::string& why) {
        if (!nextVolatile_)
            return true;
        why = "a \";volatile\" line not followed by its key";
        return false;
    }

    // Not const, so that parseHive can move the finished tree out instead of copying it.
    RegNode& root() { return root_; }
    const std::string& bootId() const { return bootId_; }

private:
    // Finds or creates the node for a key header and makes it the target of the value lines that
    // follow. why must be empty on entry, since an empty why after a failure is how a missing
    // bracket is told from a bad path.
    bool readKey(std::string_view line, std::string& why) {
        std::vector<std::u16string> parts;
        if (line.size() < 2 || line.back() != ']' ||
            !readKeyPath(line.substr(1, line.size() - 2), parts, why)) {
            if (why.empty())
                why = "a key line without its closing ']'";
            return false;
        }
        // The first part names the hive and is compared by sameName; the stored root name is kept
        // whatever spelling the line uses.
        if (!sameName(parts[0], root_.name)) {
            why = "a key outside the hive " + toUtf8(root_.name);
            return false;
        }
        // The root does not count, so a path of root plus MaxKeyDepth keys still passes. Checking
        // before the walk keeps a refused path from creating nodes.
        if (parts.size() - 1 > MaxKeyDepth) {
            why = "a key more than " + std::to_string(MaxKeyDepth) + " levels deep";
            return false;
        }
        RegNode* node = &root_;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            RegNode* child = node->findChild(parts[i]);
            // A parent that has had no header yet is created as not volatile; a later header of
            // its own sets the flag.
            node = child != nullptr ? child : &node->addChild(parts[i], false);
        }
        // Existing in the tree is not enough to be a duplicate, because a node may have been
        // created as a parent. This set records which nodes had a header themselves. It relies on
        // nodes keeping their addresses while others are added.
        if (!declared_.insert(node).second) {
            why = "a key written twice";
            return false;
        }
        if (nextVolatile_ && node == &root_) {
            why = "a volatile hive root";
            return false;
        }
        // The flag is used up here, so a marker applies to one key and not to the keys below it.
        node->isVolatile = nextVolatile_;
        nextVolatile_ = false;
        current_ = node;
        return true;
    }

    bool addValue(std::string_view line, std::string& why) {
        if (current_ == nullptr) {
            why = "a value before the first key";
            return false;
        }
        RegValue value;
        if (!readValue(line, value, why))
            return false;
        // The lookup goes by the decoded name, so two spellings of one name, such as @ and "",
        // count as the same value.
        if (current_->findValue(value.name) != nullptr) {
            why = "a value written twice in one key";
            return false;
        }
        current_->values.push_back(std::move(value));
        return true;
    }

    RegNode root_;
    // Stays empty when the text has no boot line, and parseHive then returns it empty.
    std::string bootId_;
    std::set<const RegNode*> declared_;
    // Null until the first key header, which is how values and boot lines are checked for their
    // place. It may point at root_ itself, so the reader must stay where it is while reading.
    RegNode* current_ = nullptr;
    bool nextVolatile_ = false;
};

} // namespace hive_text

// bootId goes out unescaped, so it must be free of control characters or parseHive will refuse the
// file. An empty one writes no boot line.
std::string formatHive(const RegNode& root, HiveId hive, const std::string& bootId) {
    std::string out = hive_text::fileHeader;
    out += "\n";
    if (!bootId.empty())
        out += std::string(hive_text::bootMarker) + bootId + "\n";
    hive_text::formatTree(root, toUtf8(hiveName(hive)), out);
    return out;
}

// On success root and bootId are replaced. On failure they are left untouched and only error is
// set, with the number of the line that stopped the reading.
bool parseHive(const std::string& text, HiveId hive, RegNode& root, std::string& bootId,
               std::string& error) {
    hive_text::HiveReader reader(hive);
    const std::string_view all = text;
    std::size_t number = 0;
    std::string why;
    for (std::size_t start = 0; start < all.size() || number == 0;) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos)
            end = all.size();
        std::string_view line = all.substr(start, end - start);
        start = end + 1;
        ++number;
        // One carriage return before the line break is dropped, so text with CRLF line ends reads
        // the same.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (number == 1 ? line != hive_text::fileHeader : !reader.readLine(line, why)) {
            if (number == 1)
                why = "no \"" + std::string(hive_text::fileHeader) + "\" header line";
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    if (!reader.finish(why)) {
        error = "line " + std::to_string(number) + ": " + why;
        return false;
    }
    // The tree is handed over only after finish has agreed, so the caller does not see a partly
    // read hive.
    root = std::move(reader.root());
    bootId = reader.bootId();
    return true;
}

} // namespace vx::os::linux_backend::registry
