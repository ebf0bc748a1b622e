#pragma once
// Text conversions and the small text functions the core shares.
//
// Narrow strings hold bytes; wide strings hold UTF-16 code units (a wchar_t that holds a larger
// value on this platform is treated as one character). Case rules are those of the classic
// locale: only ASCII letters change case.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vx::sys {

// Keeps characters up to 127 and turns every other character (a surrogate pair counts as one)
// into "?"; stops at the first zero code unit.
std::string toNarrow(const std::wstring& text);
std::string toNarrow(const wchar_t* text);

// Every byte becomes the code unit of the same value (the classic locale's multibyte
// conversion); stops at the first zero byte.
std::wstring toWide(const std::string& text);
std::wstring toWide(const char* text);

// Writes a wide text into a narrow stream, as log lines show a path or a name: characters up to
// 127 as themselves, every other UTF-16 code unit (both units of a character beyond the basic
// plane, on every platform) as its lower-case hexadecimal digits. The stream's number base is
// left as it was. `stream << wideText(text)` does the same.
void writeWide(std::ostream& stream, std::wstring_view text);

struct WideText {
    std::wstring_view text;
};
inline WideText wideText(std::wstring_view text) {
    return WideText{text};
}
std::ostream& operator<<(std::ostream& stream, WideText wide);

// Same length and equal without regard to ASCII case; each side is cut at its first zero byte.
bool equalsIgnoreCase(const std::string& a, const std::string& b);
// Difference of the first differing upper-cased characters; -1 when a ends first, 1 when b does.
std::int32_t compareIgnoreCase(const char* a, const char* b);
std::string toUpper(const std::string& text);

// Drops trailing blanks, tabs, carriage returns and line feeds; leading ones are kept.
std::string trim(const char* text);

// Fills tokens with the runs of non-delimiter characters (never an empty token) and returns
// their count.
std::int32_t split(const std::string& text, std::vector<std::string>& tokens,
                   const char* delimiters);

// printf-style formatting of any length. "%p" is written the platform-independent Windows way:
// 16 upper-case hexadecimal digits without "0x".
std::string formatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// names[value] when value < count, else "Unknown Enumerator Value (<value>)".
std::ostream& writeEnum(std::ostream& stream, std::size_t count, const char* const* names,
                        std::uint64_t value);
// The same for a signed value: a negative one is outside the table too and is written as its own
// number, "Unknown Enumerator Value (-1)", never wrapped into a name.
std::ostream& writeSignedEnum(std::ostream& stream, std::size_t count, const char* const* names,
                              std::int64_t value);
// Reads one word and finds the name equal to it byte for byte; on failure sets the stream's fail
// state and leaves value unchanged.
bool readEnum(std::istream& stream, std::size_t count, const char* const* names,
              std::uint64_t& value);

template <class Enum>
bool readEnum(std::istream& stream, std::size_t count, const char* const* names, Enum& value) {
    std::uint64_t read = 0;
    if (!readEnum(stream, count, names, read))
        return false;
    value = static_cast<Enum>(read);
    return true;
}

} // namespace vx::sys
