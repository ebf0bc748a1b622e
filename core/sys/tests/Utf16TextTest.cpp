/*
 * Checks decoding of little-endian UTF-16 bytes to wide text and the way back. The input is
 * written as char16_t literals that bytesOf turns into bytes, and smiley() gives the expected wide
 * form, so the same cases hold whether wchar_t has two bytes or four.
 */
#include "core/sys/text/Utf16Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::sys {
namespace {

// Splits units by arithmetic, low byte first, so the bytes are little-endian on any host: 0xD83D
// becomes 3D D8.
std::vector<std::uint8_t> bytesOf(const std::u16string& units) {
    std::vector<std::uint8_t> bytes;
    for (const char16_t unit : units) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// The wide form of a character beyond the basic plane: its pair where wchar_t is a unit.
std::wstring smiley() {
    if constexpr (sizeof(wchar_t) == 2)
        return {wchar_t(0xD83D), wchar_t(0xDE00)};
    else
        return {wchar_t(0x1F600)};
}

TEST(Utf16Text, DecodesUnitsJoiningPairsAndKeepingLoneSurrogates) {
    struct Case {
        const char* what;
        std::u16string units;
        Utf16Zero zero;
        std::wstring text;
        bool endedAtZero;
    };
    const std::wstring loneHigh(1, wchar_t(0xD83D));
    const std::wstring loneLow(1, wchar_t(0xDE00));
    // Strings with an embedded zero are given with their length, or the literal would end at the
    // zero. In the last row the zero stands between the two halves of a pair, so they are not
    // joined and the text ends after the high one. Literals are split after a surrogate so that
    // the escape does not take in the "b".
    const Case cases[] = {
        {"plain text ends at the zero", std::u16string(u"ab\0cd", 5), Utf16Zero::EndsText, L"ab",
         true},
        {"zero as a character", std::u16string(u"ab\0cd", 5), Utf16Zero::IsCharacter,
         std::wstring(L"ab\0cd", 5), false},
        {"no zero before the end", u"ab", Utf16Zero::EndsText, L"ab", false},
        {"a pair", u"a\U0001F600b", Utf16Zero::EndsText, L"a" + smiley() + L"b", false},
        {"a high surrogate alone",
         u"a\xD83D"
         u"b",
         Utf16Zero::EndsText, L"a" + loneHigh + L"b", false},
        {"a low surrogate alone",
         u"\xDE00"
         u"b",
         Utf16Zero::EndsText, loneLow + L"b", false},
        {"low before high", u"\xDE00\xD83D", Utf16Zero::EndsText, loneLow + loneHigh, false},
        {"a high surrogate cut by the zero", std::u16string(u"\xD83D\0\xDE00", 3),
         Utf16Zero::EndsText, loneHigh, true},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> bytes = bytesOf(c.units);
        // The size counts bytes, not units: "ab" is passed as 4.
        const Utf16Decoded decoded = decodeUtf16Le(bytes.data(), bytes.size(), c.zero);
        EXPECT_EQ(decoded.text, c.text) << c.what;
        EXPECT_EQ(decoded.endedAtZero, c.endedAtZero) << c.what;
    }
}

TEST(Utf16Text, AnOddLastByteIsNoUnit) {
    // Three bytes hold one whole unit; the leftover 'b' is dropped, not read as half a unit.
    const std::uint8_t bytes[] = {'a', 0, 'b'};
    EXPECT_EQ(wideFromUtf16Le(bytes, sizeof(bytes), Utf16Zero::EndsText), L"a");
}

TEST(Utf16Text, EncodesWhatItDecodes) {
    const std::wstring text = L"x\u00e9" + smiley() + L"y";
    // The character beyond the basic plane takes two units at either width of wchar_t, so these
    // four characters make five units and ten bytes.
    EXPECT_EQ(utf16Units(text), u"x\u00e9\U0001F600y");
    const std::vector<std::uint8_t> bytes = utf16LeBytes(text);
    EXPECT_EQ(bytes, bytesOf(u"x\u00e9\U0001F600y"));
    EXPECT_EQ(wideFromUtf16Le(bytes.data(), bytes.size(), Utf16Zero::EndsText), text);
}

} // namespace
} // namespace vx::sys
