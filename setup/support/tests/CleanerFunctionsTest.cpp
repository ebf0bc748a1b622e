/*
 * Pins down the cleaner's small helpers and its INF and version readers by tables and exact text.
 * The first tests feed strings straight into version parsing, error texts, product id lists and
 * the two command builders, where refused input comes back as an empty or false result. The
 * InfReaderTest cases write files through the fixture first, since those helpers take a path; a
 * missing INF reads like one without the wanted line.
 */
#include "setup/support/cleaner/DriverStoreFunctions.h"
#include "setup/support/cleaner/VxSetupApi.h"
#include "setup/support/cleaner/WindowsInstallerCleaner.h"
#include "setup/support/tests/CleanerFixture.h"

#include "os/FileSystem.h"

#include <gtest/gtest.h>

namespace vx::tk::cleaner {
namespace {

using sys::PackedVersion;

TEST(CleanerFunctions, VersionsBetweenTheLastStartAndEndCharacters) {
    struct Case {
        const wchar_t* text;
        wchar_t start;
        wchar_t end;
        PackedVersion version;
    } cases[] = {
        {L"C:\\Windows\\System32\\vxumd_1.2.3.4.dll", L'_', L'.', PackedVersion(1, 2, 3, 4)},
        {L"C:\\Windows\\System32\\vxumd_1.2.3.dll", L'_', L'.', PackedVersion()},
        // Without an underscore the text from the beginning is no version.
        {L"C:\\Windows\\System32\\vxumd.dll", L'_', L'.', PackedVersion()},
        {L"1.2.3.4.dll", L'_', L'.', PackedVersion(1, 2, 3, 4)},
        {L"a_1.2.3.4", L'_', L'x', PackedVersion()},
        {L"DriverVer=01/31/2016,1.2.3.4", L',', 0, PackedVersion(1, 2, 3, 4)},
        {L"DriverVer=01/31/2010,7.91.0.5", L',', 0, PackedVersion(7, 11, 0, 5)},
        {L"DriverVer=01/31/2010,1.2.70000.4", L',', 0, PackedVersion()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(versionBetween(c.text, c.start, c.end), c.version) << c.text;
}

// The first code has its own fixed text and an upper-case 0x form. The others print eight padded
// lower-case digits, and only their prefix is compared: rfind from position 0 gives 0 just when
// the text starts with it.
TEST(CleanerFunctions, ErrorTextsForLogLines) {
    EXPECT_EQ(errorText(0xE000023C),
              "ERROR 0xE000023C = The specified file is not an installed OEM INF.");
    EXPECT_EQ(errorText(2).rfind("ERROR 00000002 = ", 0), 0u);
    EXPECT_EQ(errorText(0xE0000209).rfind("ERROR e0000209 = ", 0), 0u);
}

// An entry is eight hex digits: 0100 in front, then the id, so 0100ff03 gives 0xFF03. Entries with
// another front half and empty entries are skipped, and the list fails if no id remains. A short
// or non-hex entry rejects the whole list, even after a good one. The word "all" succeeds with no
// ids.
TEST(CleanerFunctions, ProductIdLists) {
    struct Case {
        const char* text;
        bool result;
        std::vector<std::uint16_t> ids;
    } cases[] = {
        {"all", true, {}},
        {"", false, {}},
        {"0100ff03,0100ff04", true, {0xFF03, 0xFF04}},
        {"0100ff03,,0100ff04", true, {0xFF03, 0xFF04}},
        {"0200ff03", false, {}},
        {"0200ff03,0100ff04", true, {0xFF04}},
        {"100ff03", false, {}},
        {"00000000", false, {}},
        {"0100ff0g", false, {}},
        {"0100ff03,0100ff0", false, {}},
    };
    const VxSetupApi api(PackedVersion(), "CleanerTest");
    for (const Case& c : cases) {
        // Starts with a stale id, so the comparison also proves that the output is cleared, on
        // failure too.
        std::vector<std::uint16_t> ids{1};
        EXPECT_EQ(api.parsePidList(c.text, ids), c.result) << c.text;
        EXPECT_EQ(ids, c.ids) << c.text;
    }
}

TEST(CleanerFunctions, MsiexecTakesOnlyBracedProductCodes) {
    EXPECT_EQ(msiexecRemoveCommand(L"{01234567-89AB-CDEF-0123-456789ABCDEF}"),
              L"\"" + os::files::systemFolder(false) +
                  L"\\msiexec.exe\" /qn  /x {01234567-89AB-CDEF-0123-456789ABCDEF} /norestart "
                  L"REBOOT=ReallySuppress");
    // Text after the code, a digit beyond F, missing hyphens or braces and outer quotes each yield
    // an empty command.
    for (const wchar_t* bad :
         {L"", L"01234567-89AB-CDEF-0123-456789ABCDEF",
          L"{01234567-89AB-CDEF-0123-456789ABCDEF} & calc",
          L"{01234567-89AB-CDEF-0123-456789ABCDEG}", L"{0123456789ABCDEF0123456789ABCDEF}",
          L"\"{01234567-89AB-CDEF-0123-456789ABCDEF}\""})
        EXPECT_EQ(msiexecRemoveCommand(bad), L"") << bad;
}

TEST(CleanerFunctions, PnputilDeletesOnePlainInf) {
    const std::wstring system = os::files::systemFolder(false);
    EXPECT_EQ(pnputilDeleteCommand(L"oem12.inf"),
              L"\"" + system + L"\\pnputil.exe\" -f -d oem12.inf");
    EXPECT_EQ(pnputilDeleteCommand(L"C:\\Windows\\inf\\oem3.inf"),
              L"\"" + system + L"\\pnputil.exe\" -f -d C:\\Windows\\inf\\oem3.inf");
    // The name goes into the command line unquoted, so a blank or a quote in it would change the
    // arguments pnputil sees.
    for (const wchar_t* bad : {L"", L"oem1.inf & del x", L"oem1.inf\" /x", L"oem 1.inf"})
        EXPECT_EQ(pnputilDeleteCommand(bad), L"") << bad;
}

class InfReaderTest : public test::CleanerFixture {};

// The first DriverVer line decides: when it holds just 1.2.3, the complete version on the next
// line is not tried. Trailing blanks and tabs are dropped, but a trailing comment makes the
// version empty.
TEST_F(InfReaderTest, DriverVersionOfTheFirstDriverVerLine) {
    struct Case {
        const char* content;
        PackedVersion version;
    } cases[] = {
        {"[Version]\r\nDriverVer=01/31/2010,7.91.0.5\r\n", PackedVersion(7, 11, 0, 5)},
        {"DriverVer=01/31/2016,1.2.3.4 \t\r\n", PackedVersion(1, 2, 3, 4)},
        {"DriverVer=01/31/2016,1.2.3.4 ; built, tested\r\n", PackedVersion()},
        {"DriverVer=01/31/2016,1.2.3\nDriverVer=01/31/2016,1.2.3.4\n", PackedVersion()},
        {"[Version]\nClass=Display\n", PackedVersion()},
    };
    for (const Case& c : cases) {
        write(L"C:\\pkg\\a.inf", c.content);
        EXPECT_EQ(readInfDriverVer(L"C:\\pkg\\a.inf"), c.version) << c.content;
    }
    EXPECT_EQ(readInfDriverVer(L"C:\\pkg\\missing.inf"), PackedVersion());
}

// The text after the equals sign keeps its leading blank, hence " Vextrel". A token between two
// percent signs is looked up in the strings section; one without its closing percent sign gives an
// empty provider.
TEST_F(InfReaderTest, ProviderFollowsItsTokenAndWordsAreCaseSensitive) {
    write(L"C:\\pkg\\token.inf",
          "[Version]\r\nProvider=%VEXTREL%\r\n[Strings]\r\nVEXTREL = \"Vextrel Corp.\"\r\n");
    EXPECT_NE(readInfProvider(L"C:\\pkg\\token.inf", log_).find(L"Vextrel Corp."),
              std::wstring::npos);
    write(L"C:\\pkg\\plain.inf", "Provider = Vextrel\n");
    EXPECT_EQ(readInfProvider(L"C:\\pkg\\plain.inf", log_), L" Vextrel");
    write(L"C:\\pkg\\open.inf", "Provider=%VEXTREL\n");
    EXPECT_EQ(readInfProvider(L"C:\\pkg\\open.inf", log_), L"");
    write(L"C:\\pkg\\none.inf", "[Version]\n");
    EXPECT_EQ(readInfProvider(L"C:\\pkg\\none.inf", log_), L"");

    EXPECT_TRUE(infContainsAny(L"C:\\pkg\\token.inf", {L"nothing", L"%VEXTREL%"}));
    EXPECT_FALSE(infContainsAny(L"C:\\pkg\\token.inf", {L"%vextrel%"}));
    EXPECT_FALSE(infContainsAny(L"C:\\pkg\\missing.inf", {L"Provider"}));
}

TEST_F(InfReaderTest, VersionStringsOfFilesWithAndWithoutAResource) {
    write(L"C:\\Windows\\System32\\a.dll", "MZ");
    // The .strings file beside a library plays the part of its version resource; b.dll below has
    // none.
    write(L"C:\\Windows\\System32\\a.dll.strings",
          "CompanyName=Vextrel Corp.\nProductVersion=1.2.3.4\n");
    EXPECT_EQ(fileVersionString(L"C:\\Windows\\System32\\a.dll", L"CompanyName", log_),
              L"Vextrel Corp.");
    EXPECT_EQ(fileVersionString(L"C:\\Windows\\System32\\a.dll", L"ProductName", log_), L"");
    write(L"C:\\Windows\\System32\\b.dll", "MZ");
    EXPECT_EQ(fileVersionString(L"C:\\Windows\\System32\\b.dll", L"CompanyName", log_), L"");
    EXPECT_EQ(driverStoreRepositoryPath(), L"C:\\Windows\\System32\\DriverStore\\FileRepository");
}

} // namespace
} // namespace vx::tk::cleaner
