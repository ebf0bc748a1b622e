/*
 * Turns wide text into narrow log text, one UTF-16 unit at a time; appendAsciiOrHex does the work
 * for the other two functions.
 */
#include "setup/support/win32/LogText.h"

#include "core/sys/text/Utf16Text.h"

#include <ostream>
#include <sstream>

namespace vx::sys {

std::ostream& appendAsciiOrHex(std::ostream& stream, const std::wstring& text) {
    for (const char16_t unit : utf16Units(text)) {
        if (unit < 128)
            stream << static_cast<char>(unit);
        else
            stream << std::hex << static_cast<unsigned>(unit);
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
