/*
 * Turns integers, addresses and byte arrays into fixed-width hexadecimal and back, converts
 * decimal and yes/no texts, and supplies pseudo-random numbers. The fixed-width writers all pass
 * through one digit loop, and bytesToHexString builds on the one-byte form. The parsers differ in
 * how they take bad input: hexStringToBytes substitutes zero, HexStringToU16 throws, and
 * readHexNumber stops and reports a digit count. The random functions share the C library's
 * process-wide generator, so a call to one changes what the others return next.
 */
#include "core/sys/text/HexText.h"

#include "core/sys/text/StringUtils.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace vx::sys {

namespace {
constexpr char hexDigits[] = "0123456789ABCDEF";

// Fills from the right, one digit per four bits, so 0x2A with 2 digits puts A at index 1 and then
// 2 at index 0. Digits above the given width are dropped, so callers pass the full width of their
// type.
std::string toHex(std::uint64_t value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = hexDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// The mask gives 15 bits whatever RAND_MAX is; the shifts in random32 and random31 rely on that
// width.
std::uint32_t draw() {
    return static_cast<std::uint32_t>(std::rand() & 0x7FFF);
}
} // namespace

std::string U8ToHexString(std::uint8_t value) {
    return toHex(value, 2);
}
std::string U16ToHexString(std::uint16_t value) {
    return toHex(value, 4);
}
std::string U32ToHexString(std::uint32_t value) {
    return toHex(value, 8);
}
std::string U64ToHexString(std::uint64_t value) {
    return toHex(value, 16);
}
std::string U64ToHexString(const void* address) {
    // Goes through uintptr_t so that a narrower pointer is zero-extended to the same 16 digits.
    return toHex(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address)), 16);
}

std::string bytesToHexString(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i)
        text += U8ToHexString(bytes[i]);
    return text;
}

std::vector<std::uint8_t> hexStringToBytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    if (text.size() % 2 != 0)
        return bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // hexDigitValue gives -1 for a bad character; raising that to 0 keeps it from disturbing
        // the other half, so "G1" becomes 0 * 16 + 1 = 1.
        const int high = std::max(hexDigitValue(text[i]), 0);
        const int low = std::max(hexDigitValue(text[i + 1]), 0);
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::uint16_t HexStringToU16(const std::string& text) {
    // Four digits at most keep the value within 0xFFFF, so the final cast loses nothing. An empty
    // text passes and gives 0.
    if (text.size() >= 5)
        throw std::invalid_argument("String passed to HexStringToU16 is too long");
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0)
            throw std::invalid_argument("Invalid hex digit in HexStringToU16");
        value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

std::size_t readHexNumber(const std::string& text, std::size_t& at, std::uint64_t& value,
                          std::size_t maxDigits) {
    value = 0;
    std::size_t digits = 0;
    while (at < text.size() && digits < maxDigits && hexDigitValue(text[at]) >= 0) {
        // Growth stops once the value exceeds 32 bits, so it cannot wrap, while the digits are
        // still consumed and counted. "123456789A" stays at 0x123456789 after nine digits, yet ten
        // are returned.
        if (value <= 0xFFFFFFFFu)
            value = value * 16 + static_cast<std::uint64_t>(hexDigitValue(text[at]));
        ++at;
        ++digits;
    }
    return digits;
}

std::string intToString(std::int32_t value) {
    return std::to_string(value);
}
std::string int64ToString(std::int64_t value) {
    return std::to_string(value);
}
std::string boolToYesNo(bool value) {
    return value ? "yes" : "no";
}

std::int32_t textToInt(const std::string& text) {
    // Out-of-range numbers saturate, as the 32-bit C library of the target platform does.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // strtoll itself saturates at the 64-bit limits, so longer numbers reach the right end of the
    // clamp too: "3000000000" gives 2147483647.
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

bool textToBool(const std::string& text) {
    if (!text.empty() && (text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y'))
        return true;
    return textToInt(text) != 0;
}

std::wstring toWideString(const std::string& text) {
    return toWide(text);
}

void printVersion(std::ostream& stream, const VersionTriple& version) {
    stream << static_cast<int>(version.first) << "." << static_cast<int>(version.second) << "."
           << static_cast<int>(version.third);
}

void printIntPair(std::ostream& stream, std::int32_t first, std::int32_t second) {
    stream << "(" << first << "," << second << ")";
}

std::int32_t random32() {
    // Separate statements fix the order of the draws; calls inside one expression could run in any
    // order and change the sequence a seed yields.
    const std::uint32_t r1 = draw();
    const std::uint32_t r2 = draw();
    const std::uint32_t r3 = draw();
    const std::uint32_t r4 = draw();
    const std::uint32_t r5 = draw();
    // The nested shifts put r1 at bit 21, r2 at bit 14 and r3 at bit 7; the top four bits of r1
    // fall off. r4 and r5 then fill the low bits.
    const std::uint32_t x = ((((r1 << 7) ^ r2) << 7) ^ r3) << 7;
    return static_cast<std::int32_t>(x ^ (r4 >> 7) ^ r5);
}

std::int32_t random31() {
    const std::uint32_t r1 = draw();
    const std::uint32_t r2 = draw();
    const std::uint32_t r3 = draw();
    const std::uint32_t r4 = draw();
    const std::uint32_t r5 = draw();
    // The final mask clears the sign bit, and randomInRange needs that: a negative number would
    // leave a negative remainder and a result below a.
    return static_cast<std::int32_t>(
        ((r1 >> 7) ^ (r2 << 7) ^ ((r3 & 0x1FFFF) << 14) ^ ((r4 & 0x3FF) << 21) ^ r5) & 0x7FFFFFFF);
}

std::int32_t randomInRange(std::int32_t a, std::int32_t b) {
    if (b < a)
        std::swap(a, b);
    // Taken in 64 bits because the distance between two 32-bit bounds can exceed the 32-bit range.
    const std::int64_t span = static_cast<std::int64_t>(b) - a;
    if (span < 1 || span > 0x7FFFFFFE)
        return a;
    // For a = -2 and b = 3 the span is 5, the remainder runs from 0 to 5 and the result from -2 to
    // 3.
    return static_cast<std::int32_t>(a + random31() % (span + 1));
}

} // namespace vx::sys
