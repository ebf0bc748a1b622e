// printf-style formatting with the same text on every platform.
//
// The C library formats each conversion; the format is walked here so that "%p" can be written
// as Windows writes it (16 upper-case hexadecimal digits, no "0x") and "%ls" through the core's
// own narrowing instead of the locale's.
#include "core/sys/text/StringUtils.h"

#include "core/sys/text/HexText.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace vx::sys {

namespace {

// Appends one conversion formatted by the C library; the buffer grows until the text fits.
template <class Value> void appendFormatted(std::string& out, const std::string& spec, Value v) {
    std::string buffer(spec.size() + 129, '\0');
    for (;;) {
        // The conversion text is one that formatString's own walk cut from the caller's checked
        // format and paired with a value of the matching type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        const int n = std::snprintf(buffer.data(), buffer.size(), spec.c_str(), v);
#pragma GCC diagnostic pop
        if (n < 0) {
            buffer.resize(buffer.size() + 128);
            if (buffer.size() > (1u << 24))
                return; // a conversion the library refuses: leave it out
            continue;
        }
        if (static_cast<std::size_t>(n) < buffer.size()) {
            out.append(buffer.data(), static_cast<std::size_t>(n));
            return;
        }
        buffer.resize(static_cast<std::size_t>(n) + 2);
    }
}

void appendPointer(std::string& out, const void* pointer) {
    out += U64ToHexString(pointer);
}

bool isFlag(char c) {
    return std::strchr("-+ #0'", c) != nullptr;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The values a conversion's '*' width and precision take from the arguments, in order.
struct StarValues {
    int values[2] = {0, 0};
    int count = 0;
};

// Passes a width or a precision at p: a '*' takes its value from the arguments, digits are
// stepped over. Returns the character after it.
const char* passCount(const char* p, va_list& args, StarValues& stars) {
    if (*p == '*') {
        stars.values[stars.count++] = va_arg(args, int);
        return p + 1;
    }
    while (isDigit(*p))
        ++p;
    return p;
}

// Formats one conversion starting at spec[0] == '%'; returns the characters it used.
std::size_t formatConversion(std::string& out, const char* spec, va_list& args) {
    const char* p = spec + 1;
    while (isFlag(*p))
        ++p;
    StarValues stars;
    p = passCount(p, args, stars);
    if (*p == '.')
        p = passCount(p + 1, args, stars);
    std::string length;
    while (std::strchr("hljztL", *p) != nullptr && *p != '\0')
        length += *p++;
    const char conversion = *p;
    if (conversion == '\0') {
        out.append(spec, static_cast<std::size_t>(p - spec));
        return static_cast<std::size_t>(p - spec);
    }
    ++p;
    std::string text(spec, static_cast<std::size_t>(p - spec));
    // Fold '*' widths into the text so that each conversion takes exactly one value.
    for (int i = 0; i < stars.count; ++i)
        text.replace(text.find('*'), 1, std::to_string(stars.values[i]));

    switch (conversion) {
    case '%':
        out += '%';
        break;
    case 'd':
    case 'i':
        if (length == "ll" || length == "j")
            appendFormatted(out, text, va_arg(args, long long));
        else if (length == "l")
            appendFormatted(out, text, va_arg(args, long));
        else if (length == "z" || length == "t")
            appendFormatted(out, text, va_arg(args, std::ptrdiff_t));
        else
            appendFormatted(out, text, va_arg(args, int));
        break;
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        if (length == "ll" || length == "j")
            appendFormatted(out, text, va_arg(args, unsigned long long));
        else if (length == "l")
            appendFormatted(out, text, va_arg(args, unsigned long));
        else if (length == "z" || length == "t")
            appendFormatted(out, text, va_arg(args, std::size_t));
        else
            appendFormatted(out, text, va_arg(args, unsigned int));
        break;
    case 'c':
        appendFormatted(out, text, va_arg(args, int));
        break;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (length == "L")
            appendFormatted(out, text, va_arg(args, long double));
        else
            appendFormatted(out, text, va_arg(args, double));
        break;
    case 's':
        if (length == "l") {
            const std::string narrow = toNarrow(va_arg(args, const wchar_t*));
            text.replace(text.size() - 2, 2, "s");
            appendFormatted(out, text, narrow.c_str());
        } else {
            const char* value = va_arg(args, const char*);
            appendFormatted(out, text, value == nullptr ? "(null)" : value);
        }
        break;
    case 'p':
        appendPointer(out, va_arg(args, const void*));
        break;
    default:
        out += text; // not a conversion: copied as it stands
        break;
    }
    return static_cast<std::size_t>(p - spec);
}

} // namespace

std::string formatString(const char* format, ...) {
    std::string out;
    if (format == nullptr)
        return out;
    out.reserve(std::strlen(format) + 128);
    va_list args;
    va_start(args, format);
    for (const char* p = format; *p != '\0';) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        p += formatConversion(out, p, args);
    }
    va_end(args);
    return out;
}

} // namespace vx::sys
