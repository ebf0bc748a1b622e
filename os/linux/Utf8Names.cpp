/*
 * Converts names between wide strings, with one code point per character, and UTF-8 bytes.
 * Encoding replaces what cannot be encoded, and decoding falls back to single bytes, so neither
 * direction reports an error.
 */
#include "os/linux/Utf8Names.h"

#include <cstdint>

namespace vx::os::linux_backend {

namespace {

// U+00E9 falls in the second range and becomes C3 A9.
void utf8Append(std::string& text, std::uint32_t code) {
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Returns -1 for a byte that cannot lead a sequence, such as the continuation byte 0x82.
int utf8ContinuationCount(unsigned char lead) {
    if (lead < 0x80)
        return 0;
    if ((lead >> 5) == 0x6)
        return 1;
    if ((lead >> 4) == 0xE)
        return 2;
    if ((lead >> 3) == 0x1E)
        return 3;
    return -1;
}

} // namespace

std::string utf8Name(const std::wstring& wide) {
    std::string text;
    for (const wchar_t c : wide)
        utf8Append(text, static_cast<std::uint32_t>(c));
    return text;
}

std::wstring wideName(const std::string& text) {
    std::wstring wide;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int extra = utf8ContinuationCount(lead);
        // The last continuation byte must lie inside the text, so a sequence cut off at the end is
        // not read past it.
        bool valid = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        // The mask drops the length bits. For E2 82 AC it leaves 2, and the loop makes that 0x82
        // and then 0x20AC.
        std::uint32_t code = valid ? (lead & (0x7Fu >> extra)) : lead;
        for (int k = 1; valid && k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3Fu);
        }
        if (!valid) {
            wide += static_cast<wchar_t>(lead);
            // Moves on by one byte only, so the bytes after a bad lead are each tried as a new
            // start.
            ++i;
            continue;
        }
        wide += static_cast<wchar_t>(code);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return wide;
}

} // namespace vx::os::linux_backend
