/*
 * Feeds wide command lines to splitCommandLine and compares the words with UTF-8 expectations,
 * covering white space, quotes, backslashes and characters beyond ASCII.
 */
#include "os/linux/CommandLine.h"

#include <gtest/gtest.h>

namespace vx::os::linux_backend {
namespace {

TEST(CommandLine, SplitsByThePlatformsRulesIntoUtf8Words) {
    using Words = std::vector<std::string>;
    // Backslashes count only before a quote: two give one backslash and leave the quote to group,
    // so a\\"b c" is the single word a\b c, while one makes the quote a literal.
    const struct {
        std::wstring line;
        Words words;
    } cases[] = {
        {L"", {}},
        {L"  a\tb  ", {"a", "b"}},
        {L"\"C:\\Program Files\\x.exe\" -q", {"C:\\Program Files\\x.exe", "-q"}},
        {L"\"\" x", {"", "x"}},
        {L"a\\\\\"b c\"", {"a\\b c"}},
        {L"a\\\"b", {"a\"b"}},
        {L"a\\b", {"a\\b"}},
        {L"caf\u00e9 \u20ac", {"caf\xc3\xa9", "\xe2\x82\xac"}},
        {std::wstring(1, static_cast<wchar_t>(0x1F600)), {"\xf0\x9f\x98\x80"}},
        // No scalar value: written as the replacement character, never as invalid bytes.
        {std::wstring(1, static_cast<wchar_t>(0xD800)), {"\xef\xbf\xbd"}},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), {"\xef\xbf\xbd"}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(splitCommandLine(cases[i].line), cases[i].words) << "case " << i;
}

} // namespace
} // namespace vx::os::linux_backend
