#include "setup/support/win32/LogText.h"

#include <cstdint>
#include <ostream>
#include <sstream>

namespace vx::sys {

namespace {

// The text's UTF-16 code units: a wide character beyond the basic plane (where wchar_t holds
// one) becomes its surrogate pair.
std::u16string utf16Units(const std::wstring& text) {
    std::u16string units;
    for (const wchar_t c : text) {
        const auto point = static_cast<std::uint32_t>(c);
        if (point >= 0x10000 && point <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
    }
    return units;
}

bool isHighSurrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::ostream& appendAsciiOrHex(std::ostream& stream, const std::wstring& text) {
    const std::u16string units = utf16Units(text);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        if (unit < 128) {
            stream << static_cast<char>(unit);
            continue;
        }
        stream << std::hex << static_cast<unsigned>(unit);
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            ++i;
            stream << static_cast<unsigned>(units[i]);
        }
    }
    return stream;
}

std::ostream& toLogText(std::ostream& stream, const std::wstring& text) {
    return appendAsciiOrHex(stream, text);
}

std::string logText(const std::wstring& text) {
    std::ostringstream line;
    toLogText(line, text);
    return line.str();
}

} // namespace vx::sys
