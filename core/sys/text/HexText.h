#pragma once
// Fixed-width hexadecimal, decimal and yes/no texts, the text forms of small records in log
// lines, and the core's pseudo-random numbers.

#include "os/common/HexDigit.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vx::sys {

// Upper-case digits, always the full width with leading zeros.
std::string U8ToHexString(std::uint8_t value);
std::string U16ToHexString(std::uint16_t value);
std::string U32ToHexString(std::uint32_t value);
std::string U64ToHexString(std::uint64_t value);
std::string U64ToHexString(const void* address);

// The value of one hexadecimal digit (either case), or -1 for any other character.
using os::hexDigitValue;

std::string bytesToHexString(const std::uint8_t* bytes, std::size_t count);
// One byte per pair of characters, high half first; empty for an odd length. A character that is
// not a hexadecimal digit counts as 0.
std::vector<std::uint8_t> hexStringToBytes(const std::string& text);
// Throws std::invalid_argument for more than 4 characters or a character that is not a digit.
std::uint16_t HexStringToU16(const std::string& text);
// The run of hexadecimal digits (either case) that starts at `at`, at most maxDigits of them, as
// a number; `at` moves past them. Answers how many digits it read, 0 when none stands there. A
// number past 32 bits grows no further, so it stays larger than any 32-bit value.
std::size_t readHexNumber(const std::string& text, std::size_t& at, std::uint64_t& value,
                          std::size_t maxDigits = std::string::npos);

std::string intToString(std::int32_t value);
std::string int64ToString(std::int64_t value);
std::string boolToYesNo(bool value);
// The leading decimal integer (blanks and a sign allowed); 0 when there is none.
std::int32_t textToInt(const std::string& text);
// True for a first character T, t, Y or y, or a leading integer other than 0.
bool textToBool(const std::string& text);
std::wstring toWideString(const std::string& text);

struct VersionTriple {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    std::uint8_t third = 0;
    friend bool operator==(const VersionTriple&, const VersionTriple&) = default;
};

void printVersion(std::ostream& stream, const VersionTriple& version);

// Any record with width and height; with x and y; with x, y, width and height.
template <class Size> void printSize(std::ostream& stream, const Size& size) {
    stream << static_cast<std::int64_t>(size.width) << "x"
           << static_cast<std::int64_t>(size.height);
}
template <class Point> void printPoint(std::ostream& stream, const Point& point) {
    stream << static_cast<std::int64_t>(point.x) << "," << static_cast<std::int64_t>(point.y);
}
template <class Rect> void printRect(std::ostream& stream, const Rect& rect) {
    stream << "[" << static_cast<std::int64_t>(rect.x) << "," << static_cast<std::int64_t>(rect.y)
           << " " << static_cast<std::int64_t>(rect.width) << "x"
           << static_cast<std::int64_t>(rect.height) << "]";
}
void printIntPair(std::ostream& stream, std::int32_t first, std::int32_t second);

// Draws from the C library's generator (15 bits a draw), never seeding it.
std::int32_t random32();
std::int32_t random31();
// A number from a to b inclusive (the bounds in either order); a when the range is empty or
// 2^31 numbers or more.
std::int32_t randomInRange(std::int32_t a, std::int32_t b);

} // namespace vx::sys
