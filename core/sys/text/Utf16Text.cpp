/*
 * Converts between little-endian UTF-16 bytes and wide text. Decoding joins surrogate pairs only
 * where wchar_t is wider than 16 bits, and encoding splits such characters again, so paired text
 * survives the round trip on either width. The byte writer builds on the unit writer, leaving the
 * splitting in one place.
 */
#include "core/sys/text/Utf16Text.h"

namespace vx::sys {

Utf16Decoded decodeUtf16Le(const void* bytes, std::size_t size, Utf16Zero zero) {
    const auto* data = static_cast<const std::uint8_t*>(bytes);
    Utf16Decoded decoded;
    decoded.text.reserve(size / 2);
    // Written as at + 1 < size so that a size of 0 cannot wrap and an odd last byte is never read
    // as half a unit.
    for (std::size_t at = 0; at + 1 < size; at += 2) {
        const std::uint32_t unit = data[at] | static_cast<std::uint32_t>(data[at + 1]) << 8;
        if (unit == 0 && zero == Utf16Zero::EndsText) {
            decoded.endedAtZero = true;
            break;
        }
        if constexpr (sizeof(wchar_t) > 2) {
            // The high half was stored on the previous turn and is now replaced by the whole
            // character: D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (isLowSurrogate(unit) && !decoded.text.empty() &&
                isHighSurrogate(static_cast<std::uint32_t>(decoded.text.back()))) {
                const auto high = static_cast<std::uint32_t>(decoded.text.back());
                decoded.text.back() =
                    static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
        }
        decoded.text.push_back(static_cast<wchar_t>(unit));
    }
    return decoded;
}

std::u16string utf16Units(std::wstring_view text) {
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t c : text) {
        const auto point = static_cast<std::uint32_t>(c);
        // Reverses the joining: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and
        // whose low ten bits give DE00.
        if (point >= 0x10000 && point <= 0x10FFFF) {
            units.push_back(static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(point));
        }
    }
    return units;
}

std::vector<std::uint8_t> utf16LeBytes(std::wstring_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : utf16Units(text)) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

} // namespace vx::sys
