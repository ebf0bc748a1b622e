/*
 * Checks the text helpers: narrow and wide conversion, wide text in narrow streams, comparison,
 * trimming, splitting, formatting and enumerators by name. Much of it pins down edge cases, such
 * as embedded zeros, surrogates, bytes above 0x7F and values outside a name table. The expected
 * texts hold for both widths of wchar_t.
 */
#include "core/sys/text/StringUtils.h"

#include <gtest/gtest.h>

#include <sstream>

namespace vx::sys {
namespace {

TEST(StringUtils, NarrowKeepsAsciiAndMarksEveryOtherCharacter) {
    EXPECT_EQ(toNarrow(L"caf\u00e9 cr\u00e8me"), "caf? cr?me");
    const std::wstring surrogatePair = {L'a', static_cast<wchar_t>(0xD83D),
                                        static_cast<wchar_t>(0xDE00), L'b'};
    EXPECT_EQ(toNarrow(surrogatePair), "a?b");
    const std::wstring loneSurrogate = {static_cast<wchar_t>(0xDC00), L'z'};
    EXPECT_EQ(toNarrow(loneSurrogate), "?z");
    // The explicit length puts the zero inside the string; conversion stops there and drops "cd".
    EXPECT_EQ(toNarrow(std::wstring(L"ab\0cd", 5)), "ab");
}

TEST(StringUtils, WideMapsEveryByteToTheSameCodeUnit) {
    // Bytes above 0x7F must be widened as unsigned: sign extension would turn 0xE9 into 0xFFE9 or
    // 0xFFFFFFE9.
    const std::wstring wide = toWide(std::string("A\xE9\xFF"));
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(static_cast<unsigned>(wide[1]), 0xE9u);
    EXPECT_EQ(static_cast<unsigned>(wide[2]), 0xFFu);
    EXPECT_EQ(toWide(std::string("ab\0cd", 5)), L"ab");
}

TEST(StringUtils, WideTextInANarrowStreamShowsHexForNonAscii) {
    std::ostringstream stream;
    // The number after the wide text shows that the stream is still decimal: 10 left in
    // hexadecimal would print as "a".
    stream << wideText(L"a\u00e9b") << 10;
    EXPECT_EQ(stream.str(), "ae9b10");
}

// A character beyond the basic plane is one wchar_t here and two on Windows: the log line shows
// its two UTF-16 units on both, so that a line read on one reads the same as on the other.
TEST(StringUtils, WideTextWritesEveryUtf16UnitOfTheText) {
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    const std::wstring beyondTheBasicPlane = sizeof(wchar_t) == 2
                                                 ? std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}
                                                 : std::wstring{static_cast<wchar_t>(0x1F600)};
    // 0x7F is still written as itself and 0x80 is the first value shown in hexadecimal. The
    // literal is split after "\x7f" because the escape would otherwise take in the digits "80".
    const struct {
        std::wstring text;
        std::string written;
    } cases[] = {
        {std::wstring(L"a") + wchar_t(0xE9) + L"b", "ae9b"},
        {L"C:\\Program Files", "C:\\Program Files"},
        {std::wstring(1, wchar_t(0x7F)) + wchar_t(0x80), "\x7f"
                                                         "80"},
        // A lone high surrogate is written by itself.
        {std::wstring(1, wchar_t(0xD83D)) + L"x", "d83dx"},
        {beyondTheBasicPlane + L"!", "d83dde00!"},
    };
    for (const auto& one : cases) {
        std::ostringstream stream;
        writeWide(stream, one.text);
        EXPECT_EQ(stream.str(), one.written);
    }
}

TEST(StringUtils, CaseInsensitiveComparison) {
    EXPECT_TRUE(equalsIgnoreCase("monitor", "MONITOR"));
    EXPECT_FALSE(equalsIgnoreCase("monitor", "MONITORS"));
    // Comparison ends at the embedded zero, so the "x" behind it does not count.
    EXPECT_TRUE(equalsIgnoreCase(std::string("ab\0x", 4), "AB"));
    EXPECT_LT(compareIgnoreCase("abc", "ABD"), 0);
    EXPECT_EQ(compareIgnoreCase("ab", "AB"), 0);
    // When one text is the start of the other, the result is exactly 1 or -1; for differing
    // letters only the sign is checked.
    EXPECT_EQ(compareIgnoreCase("abc", "ab"), 1);
    EXPECT_EQ(compareIgnoreCase("ab", "abc"), -1);
    EXPECT_EQ(toUpper("Mixed 1x"), "MIXED 1X");
}

TEST(StringUtils, TrimDropsOnlyTrailingWhitespace) {
    EXPECT_EQ(trim(" a b \r\n"), " a b");
    EXPECT_EQ(trim(" \t\r\n"), "");
    EXPECT_EQ(trim(""), "");
}

TEST(StringUtils, SplitNeverYieldsEmptyTokens) {
    struct Case {
        std::string text;
        const char* delimiters;
        std::vector<std::string> tokens;
    };
    // Neighbouring delimiters act as one and those at the ends add nothing. With no delimiters the
    // whole text is one token, space included.
    const Case cases[] = {
        {" 1, 2, 3,,", " ,", {"1", "2", "3"}},
        {"one", " ", {"one"}},
        {"", " ", {}},
        {" ,, ", " ,", {}},
        {"a b", "", {"a b"}},
    };
    for (const Case& c : cases) {
        // The stale token shows that split replaces the vector's contents and does not append.
        std::vector<std::string> tokens = {"stale"};
        EXPECT_EQ(split(c.text, tokens, c.delimiters), static_cast<std::int32_t>(c.tokens.size()));
        EXPECT_EQ(tokens, c.tokens) << c.text;
    }
}

TEST(StringUtils, FormatStringOfAnyLengthAndWindowsPointers) {
    const std::string long1000(1000, 'x');
    EXPECT_EQ(formatString("%s", long1000.c_str()), long1000);
    // 2.25 lies exactly halfway, rounds to the even 2.2 and is padded with zeros to five
    // characters.
    EXPECT_EQ(formatString("%d-%u-%05.1f-%x-%lld-%c-%%", -3, 7u, 2.25, 255u, -9000000000LL, 'q'),
              "-3-7-002.2-ff--9000000000-q-%");
    // Pointers take the Windows form on every platform: sixteen upper-case digits and no "0x".
    EXPECT_EQ(formatString("%p", reinterpret_cast<void*>(0xABCDEF12)), "00000000ABCDEF12");
    EXPECT_EQ(formatString("VxEv%d%d%p_%d", 12, 34, reinterpret_cast<void*>(0x10), 5),
              "VxEv12340000000000000010_5");
    // The star takes the width 4 from the arguments, and the wide string is narrowed, so its
    // accented letter becomes "?".
    EXPECT_EQ(formatString("%*d|%ls", 4, 7, L"w\u00e9"), "   7|w?");
}

TEST(StringUtils, EnumerationsByName) {
    const char* const names[] = {"Resume", "Suspend"};
    std::ostringstream out;
    writeEnum(out, 2, names, 1);
    writeEnum(out, 2, names, 5);
    EXPECT_EQ(out.str(), "SuspendUnknown Enumerator Value (5)");
    std::ostringstream signedOut;
    // -1 must be reported as -1, not as a huge unsigned number, and 2 is the first index past the
    // two names.
    for (const std::int64_t signedValue : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{2}})
        writeSignedEnum(signedOut, 2, names, signedValue) << "|";
    EXPECT_EQ(signedOut.str(),
              "Resume|Unknown Enumerator Value (-1)|Unknown Enumerator Value (2)|");

    // 9 matches no name, so the 1 below must have been stored by the read. Leading space is
    // skipped and the word after the name does not spoil the match.
    std::uint64_t value = 9;
    std::istringstream resume(" Suspend trailing");
    EXPECT_TRUE(readEnum(resume, 2, names, value));
    EXPECT_EQ(value, 1u);

    std::istringstream lowerCase("resume");
    // Names match by exact case; a failed read sets the stream's fail state and leaves the value
    // as it was.
    EXPECT_FALSE(readEnum(lowerCase, 2, names, value));
    EXPECT_TRUE(lowerCase.fail());
    EXPECT_EQ(value, 1u);

    std::istringstream empty("");
    EXPECT_FALSE(readEnum(empty, 2, names, value));
}

} // namespace
} // namespace vx::sys
