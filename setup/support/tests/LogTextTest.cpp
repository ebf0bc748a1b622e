/*
 * Checks how wide text reaches a narrow log stream: units below 0x80 as characters, the others as
 * bare lower-case hexadecimal.
 */
#include "setup/support/win32/LogText.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::sys {
namespace {

std::string logText(const std::wstring& text) {
    std::ostringstream stream;
    appendAsciiOrHex(stream, text);
    return stream.str();
}

TEST(LogText, WritesAsciiAsItIsAndOtherUnitsInHexadecimal) {
    EXPECT_EQ(logText(std::wstring(L"a") + wchar_t(0xE9) + L"b"), "ae9b");
    EXPECT_EQ(logText(L"C:\\Program Files"), "C:\\Program Files");
    // The two sides of the limit: 0x7F stays a character, 0x80 becomes digits. The literal is
    // split so that 80 is not read as part of the escape.
    EXPECT_EQ(logText(std::wstring(1, wchar_t(0x7F)) + wchar_t(0x80)), "\x7f"
                                                                       "80");
    // A lone high surrogate is written by itself.
    EXPECT_EQ(logText(std::wstring(1, wchar_t(0xD83D)) + L"x"), "d83dx");
}

TEST(LogText, WritesBothUnitsOfACharacterBeyondTheBasicPlane) {
    std::wstring text;
    // Where wchar_t has 32 bits, the single value must come out as the same pair: 0x1F600 -
    // 0x10000 = 0xF600, whose upper ten bits 0x3D make D83D and lower ten 0x200 make DE00.
    if constexpr (sizeof(wchar_t) == 2) {
        text = {wchar_t(0xD83D), wchar_t(0xDE00)};
    } else {
        text = {static_cast<wchar_t>(0x1F600)};
    }
    EXPECT_EQ(logText(text + L"!"), "d83dde00!");
}

TEST(LogText, LeavesTheStreamInHexadecimal) {
    std::ostringstream stream;
    // The stream's number base stays changed, so 255 comes out as ff; a caller that wants decimals
    // afterwards must set them again.
    toLogText(stream, std::wstring(1, wchar_t(0xE9))) << 255;
    EXPECT_EQ(stream.str(), "e9ff");
}

} // namespace
} // namespace vx::sys
