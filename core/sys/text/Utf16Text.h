#pragma once
// UTF-16 as the platform's wide text and back. wchar_t is one UTF-16 code unit on Windows and a
// whole character elsewhere, so where it is wider a surrogate pair is one character: a text read
// from the registry, a device property or a resource then names the same file, and compares the
// same, on both.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx::sys {

constexpr bool isHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

constexpr bool isLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Whether a zero code unit ends the text (values read into a buffer that may hold more than the
// text) or is a character of it (texts whose length is given).
enum class Utf16Zero { EndsText, IsCharacter };

struct Utf16Decoded {
    std::wstring text;
    // A zero unit ended the text; false when the bytes ran out first or zero is a character.
    bool endedAtZero = false;
};

// The little-endian UTF-16 of `size` bytes as wide text; an odd last byte is no unit. A lone
// surrogate stays a character of its own.
Utf16Decoded decodeUtf16Le(const void* bytes, std::size_t size, Utf16Zero zero);

inline std::wstring wideFromUtf16Le(const void* bytes, std::size_t size, Utf16Zero zero) {
    return decodeUtf16Le(bytes, size, zero).text;
}

// The text's UTF-16 code units: a character beyond the basic plane (where wchar_t holds one)
// becomes its surrogate pair; a value beyond U+10FFFF keeps its low sixteen bits.
std::u16string utf16Units(std::wstring_view text);

// The same units as little-endian bytes, without a terminating zero.
std::vector<std::uint8_t> utf16LeBytes(std::wstring_view text);

} // namespace vx::sys
