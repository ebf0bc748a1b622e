/*
 * Follows the embedded layout from bytes to driver folders: readLayoutLines() decodes UTF-16 text
 * into lines, layoutWords() cuts a line into words, and DriverLayout keeps what fits one platform
 * and one Windows version index. The DriverLayout tests pass lines in directly, and the
 * LayoutResource tests go through MemoryResources. A line that does not fit is dropped without an
 * error, whereas a missing or odd-sized resource throws.
 */
#include "setup/app/payload/DriverLayout.h"
#include "setup/app/payload/Payload.h"
#include "setup/app/tests/SetupWorld.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vx::app::setupInstall {
namespace {

using test::layoutBytes;
using test::MemoryResources;
using test::shippedLayout;

// Keeps the order of the entries, so comparing the result also checks the order in which the
// layout lists them.
std::vector<std::wstring> folders(const DriverLayout& layout) {
    std::vector<std::wstring> result;
    for (const DriverEntry& entry : layout.entries())
        result.push_back(entry.folder);
    return result;
}

TEST(DriverLayout, TheShippedLayoutGivesEachPlatformItsDpInstAndFourFolders) {
    const DriverLayout x64(shippedLayout(), {PlatformX64, 13});
    EXPECT_EQ(x64.dpInstPath(), L"DPINST64\\DpInst.exe");
    EXPECT_EQ(folders(x64),
              (std::vector<std::wstring>{L"NAZO", L"VXIDUSB\\x64", L"VXUSBAUDIO", L"VXCDCNCM"}));
    EXPECT_EQ(x64.entries()[2].description, L"Vextrel USB Audio Adapter");
    const DriverLayout x86(shippedLayout(), {PlatformX86, 7});
    EXPECT_EQ(x86.dpInstPath(), L"DPINST32\\DpInst.exe");
    EXPECT_EQ(folders(x86),
              (std::vector<std::wstring>{L"NAZO", L"VXIDUSB\\x86", L"VXUSBAUDIO", L"VXCDCNCM"}));
    EXPECT_EQ(x86.getDriverPath(1), L"VXIDUSB\\x86");
    // Indexes start at 0, so 4 is the first one past the four folders and must throw.
    EXPECT_THROW(x86.getDriverPath(4), std::out_of_range);
}

TEST(DriverLayout, KeepsOnlyWellFormedLinesForTheRunningSystem) {
    struct Case {
        const wchar_t* line;
        int versionIndex;
        bool kept;
    };
    // A kept line has exactly five words, so a missing folder or an extra word drops it. Keywords
    // and system names are case-sensitive: Win7 and driver fail. A tab does not separate words, so
    // DRIVER, the tab and "D" form one unknown keyword. In the line with the unclosed "D, the
    // quote runs on to the one before F and swallows the platform and the system.
    const Case cases[] = {
        {L"DRIVER \"D\" x64 * \"F\"", 12, true},
        {L"DRIVER  \"D\"   x64 *  F", 12, true},
        {L"DRIVER \"D\" x64 win7 \"F\"", 7, true},
        {L"DRIVER \"D\" x64 win7 \"F\"", 10, false},
        {L"DRIVER \"D\" x64 Win7 \"F\"", 7, false},
        {L"DRIVER \"D\" x64 win8_1 \"F\"", 11, true},
        {L"DRIVER \"D\" x64 server2008R2 \"F\"", 8, true},
        {L"DRIVER \"D\" x64 win11 \"F\"", 14, false},
        {L"DRIVER \"D\" arm * \"F\"", 12, false},
        {L"DRIVER \"D\" x86 * \"F\"", 12, false},
        {L"DRIVER \"D\" x64 *", 12, false},
        {L"DRIVER \"D\" x64 * \"F\" extra", 12, false},
        {L"DRIVER\t\"D\" x64 * \"F\"", 12, false},
        {L"DRIVER \"D x64 * \"F\"", 12, false},
        {L"driver \"D\" x64 * \"F\"", 12, false},
        {L"REM DRIVER \"D\" x64 * \"F\"", 12, false},
    };
    for (const Case& item : cases) {
        const DriverLayout layout({item.line}, {PlatformX64, item.versionIndex});
        EXPECT_EQ(layout.driverCount(), item.kept ? 1u : 0u) << sys::toNarrow(item.line);
        // EXPECT_EQ does not stop the test, so the count is asked again before the first entry is
        // read.
        if (item.kept && layout.driverCount() == 1) {
            EXPECT_EQ(layout.entries()[0].folder, L"F");
        }
    }
}

TEST(DriverLayout, TheLastDpInstLineOfThePlatformWins) {
    // Two x64 lines are well formed and the later one replaces the earlier. The final x64 line has
    // one word too many, so it is dropped and does not disturb the result.
    const DriverLayout layout({L"DPINST x64 first\\DpInst.exe", L"DPINST x86 other.exe",
                               L"DPINST x64 \"second\\DpInst.exe\"", L"DPINST arm third.exe",
                               L"DPINST x64 a b"},
                              {PlatformX64, 13});
    EXPECT_TRUE(layout.hasDpInst());
    EXPECT_EQ(layout.dpInstPath(), L"second\\DpInst.exe");
    EXPECT_EQ(layout.dpInstPlatform(), PlatformX64);
    EXPECT_FALSE(DriverLayout({L"DPINST x86 a.exe"}, {PlatformX64, 13}).hasDpInst());
}

TEST(DriverLayout, WordsKeepTheirQuotesAndAnOpenQuoteEndsTheLine) {
    EXPECT_EQ(layoutWords(L"  a   \"b c\"  d "),
              (std::vector<std::wstring>{L"a", L"\"b c\"", L"d"}));
    // The unfinished word is lost, but the words before it stay.
    EXPECT_EQ(layoutWords(L"a \"b c"), (std::vector<std::wstring>{L"a"}));
    EXPECT_EQ(layoutWords(L"a\tb"), (std::vector<std::wstring>{L"a\tb"}));
}

TEST(LayoutResource, IsUtf16TextCutAtRunsOfLineEnds) {
    MemoryResources resources;
    // The empty line yields no entry, because a run of line ends counts as a single cut.
    resources.executables[LayoutResource] = layoutBytes({L"REM x", L"", L"DPINST x64 a"});
    EXPECT_EQ(readLayoutLines(resources), (std::vector<std::wstring>{L"REM x", L"DPINST x64 a"}));
    // An empty resource is valid and simply has no lines, unlike an odd-sized one.
    resources.executables[LayoutResource] = "";
    EXPECT_TRUE(readLayoutLines(resources).empty());
}

// A folder name beyond the basic plane is one character where wchar_t holds one, so that it
// names the same folder there as on Windows.
TEST(LayoutResource, ASurrogatePairIsOneCharacterOfItsLine) {
    MemoryResources resources;
    std::string bytes;
    // Writes each unit low byte first. The byte order mark therefore becomes FF FE, and it must
    // not show up in the line that is read.
    for (const char16_t unit : std::u16string(u"\uFEFFD\U0001F600\r\n"))
        bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    resources.executables[LayoutResource] = bytes;
    std::wstring expected = L"D";
    // U+1F600 less 0x10000 is 0xF600; its upper ten bits 0x3D give 0xD83D and its lower ten bits
    // 0x200 give 0xDE00.
    if constexpr (sizeof(wchar_t) == 2)
        expected += {wchar_t(0xD83D), wchar_t(0xDE00)};
    else
        expected += wchar_t(0x1F600);
    EXPECT_EQ(readLayoutLines(resources), std::vector<std::wstring>{expected});
}

TEST(LayoutResource, AMissingOrOddResourceIsAFailureWithItsText) {
    MemoryResources resources;
    // Three bytes: the mark and half a unit, which cannot be decoded.
    resources.executables[LayoutResource] = "\xFF\xFE\x41";
    try {
        readLayoutLines(resources);
        // Reached only when nothing was thrown; without it the test would pass silently.
        ADD_FAILURE() << "an odd size was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unexpected contents of embedded layout file resource");
    }
    resources.executables.erase(LayoutResource);
    try {
        readLayoutLines(resources);
        ADD_FAILURE() << "a missing layout was read";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Unable to find embedded layout file resource");
    }
}

} // namespace
} // namespace vx::app::setupInstall
