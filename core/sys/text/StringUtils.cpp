/*
 * Converts between narrow and wide text, compares, trims and splits strings, and writes and reads
 * enumerators by name. Conversions on string objects go through the pointer forms and therefore
 * end at the first zero. Wide text bound for a narrow stream is first broken into UTF-16 units,
 * which makes the output independent of the width of wchar_t. The enum functions share a
 * caller-supplied name table indexed by value, which must hold at least as many entries as the
 * count passed with it.
 */
#include "core/sys/text/StringUtils.h"

#include "core/sys/text/Utf16Text.h"

#include <cctype>
#include <cstring>
#include <istream>
#include <ostream>

namespace vx::sys {

namespace {
// Unsigned, so that a negative wchar_t, where the type is signed, becomes a large number and fails
// the test for 127 or less.
std::uint32_t unitOf(wchar_t c) {
    return static_cast<std::uint32_t>(c);
}

// toupper is undefined for negative values other than EOF, so a char with its high bit set has to
// go through unsigned char.
char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

std::string upToFirstZero(const std::string& text) {
    return std::string(text.c_str());
}
} // namespace

std::string toNarrow(const wchar_t* text) {
    std::string narrow;
    if (text == nullptr)
        return narrow;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        const std::uint32_t unit = unitOf(*p);
        // Skips the second half so that a pair yields a single "?". Reading p[1] needs no length
        // check: *p is not zero, so p[1] is at worst the terminator.
        if (isHighSurrogate(unit) && isLowSurrogate(unitOf(p[1])))
            ++p;
        narrow += unit <= 127 ? static_cast<char>(unit) : '?';
    }
    return narrow;
}

std::string toNarrow(const std::wstring& text) {
    return toNarrow(text.c_str());
}

std::wstring toWide(const char* text) {
    std::wstring wide;
    if (text == nullptr)
        return wide;
    // The step through unsigned char prevents sign extension: byte 0xE9 becomes 0x00E9 even where
    // char is signed.
    for (const char* p = text; *p != '\0'; ++p)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    return wide;
}

std::wstring toWide(const std::string& text) {
    return toWide(text.c_str());
}

// Through the text's UTF-16 units, so that a character beyond the basic plane is written as the
// same two units whether wchar_t holds it as a surrogate pair or as one value.
void writeWide(std::ostream& stream, std::wstring_view text) {
    // std::hex stays set on a stream, so the flags are saved here and put back after the loop.
    // Units run together without a separator: "a" followed by U+00E9 is written as "ae9".
    const auto flags = stream.flags();
    for (const char16_t unit : utf16Units(text)) {
        if (unit <= 127)
            stream << static_cast<char>(unit);
        else
            stream << std::hex << static_cast<unsigned>(unit);
    }
    stream.flags(flags);
}

std::ostream& operator<<(std::ostream& stream, WideText wide) {
    writeWide(stream, wide.text);
    return stream;
}

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
    const std::string left = upToFirstZero(a);
    const std::string right = upToFirstZero(b);
    // Lengths are compared after the cut at the zero byte, so bytes behind it do not count, and
    // the loop can index both sides with one counter.
    if (left.size() != right.size())
        return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (upper(left[i]) != upper(right[i]))
            return false;
    }
    return true;
}

// Both pointers are read at once and must point to zero-terminated text. Bytes compare as
// unsigned, so those above 127 sort after ASCII; "abc" against "ABd" gives 'C' - 'D' = -1.
std::int32_t compareIgnoreCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a == '\0')
            return *b == '\0' ? 0 : -1;
        if (*b == '\0')
            return 1;
        const int difference =
            static_cast<unsigned char>(upper(*a)) - static_cast<unsigned char>(upper(*b));
        if (difference != 0)
            return difference;
    }
}

std::string toUpper(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        c = upper(c);
    return result;
}

std::string trim(const char* text) {
    std::string result = text == nullptr ? "" : text;
    const std::size_t last = result.find_last_not_of(" \t\r\n");
    // When nothing but blanks is found, last is npos and everything is erased. For "ab \n" last is
    // 1, so erasing starts at 2.
    result.erase(last == std::string::npos ? 0 : last + 1);
    return result;
}

std::int32_t split(const std::string& text, std::vector<std::string>& tokens,
                   const char* delimiters) {
    tokens.clear();
    const std::string delimiterSet = delimiters == nullptr ? "" : delimiters;
    std::size_t start = text.find_first_not_of(delimiterSet);
    std::size_t end = text.find_first_of(delimiterSet, start);
    // Once no non-delimiter is left, no delimiter can follow it either.
    while (start != std::string::npos) {
        // With "," as delimiter, ",a,,b" gives start 1 and end 2 for "a", then start 4 and no end
        // for "b"; a missing end takes the rest of the text.
        tokens.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        start = text.find_first_not_of(delimiterSet, end);
        end = text.find_first_of(delimiterSet, start);
    }
    return static_cast<std::int32_t>(tokens.size());
}

namespace {
// A template so that a signed value prints with its sign and an unsigned one at its full range.
template <class Value> std::ostream& writeUnknownEnum(std::ostream& stream, Value value) {
    return stream << "Unknown Enumerator Value (" << value << ")";
}
} // namespace

std::ostream& writeEnum(std::ostream& stream, std::size_t count, const char* const* names,
                        std::uint64_t value) {
    if (value < count)
        return stream << names[value];
    return writeUnknownEnum(stream, value);
}

std::ostream& writeSignedEnum(std::ostream& stream, std::size_t count, const char* const* names,
                              std::int64_t value) {
    // Tested before the cast, which would turn -1 into the largest 64-bit number and print that
    // instead.
    if (value < 0)
        return writeUnknownEnum(stream, value);
    return writeEnum(stream, count, names, static_cast<std::uint64_t>(value));
}

bool readEnum(std::istream& stream, std::size_t count, const char* const* names,
              std::uint64_t& value) {
    std::string word;
    stream >> word;
    // The word is empty when the stream had nothing to read; the test keeps that from matching an
    // empty name in the table.
    if (!word.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            if (word == names[i]) {
                // If a name occurs twice, the lowest index is the one returned.
                value = i;
                return true;
            }
        }
    }
    stream.setstate(std::ios::failbit);
    return false;
}

} // namespace vx::sys
