/*
 * Checks how blocks of a string table are decoded and how a program's resources are looked up by
 * type, name and language. Two helpers build block bytes by hand, and the decoding tests feed them
 * straight to stringBlockEntry. The lookup test needs a scratch system root, where resources are
 * plain files that it writes first. The language test needs the opposite, a program with the texts
 * compiled in, so one of these two skips where the other runs.
 */
#include "setup/app/payload/ModuleResources.h"

#include "core/sys/text/StringUtils.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vx::app::setupInstall {
namespace {

// The low byte comes first: 0x00FC becomes the bytes FC 00.
std::string unit(std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

// The prefix counts UTF-16 units, not bytes or characters, and no terminator follows: "zero" gives
// a 4 and then 8 bytes, an empty text just two zero bytes.
std::string entry(const std::u16string& text) {
    std::string bytes = unit(static_cast<std::uint16_t>(text.size()));
    for (const char16_t c : text)
        bytes += unit(c);
    return bytes;
}

TEST(StringBlock, EntriesAreLengthPrefixedAndAShortBlockEndsThem) {
    const std::string block = entry(u"zero") + entry(u"") + entry(u"two \u00fc");
    std::wstring text = L"unchanged";
    EXPECT_TRUE(stringBlockEntry(block, 0, text));
    EXPECT_EQ(text, L"zero");
    EXPECT_TRUE(stringBlockEntry(block, 1, text));
    EXPECT_EQ(text, L"");
    EXPECT_TRUE(stringBlockEntry(block, 2, text));
    EXPECT_EQ(text, L"two \u00fc");
    EXPECT_FALSE(stringBlockEntry(block, 3, text));
    // The prefix promises 5 units, which is 10 bytes, and only 2 follow. The block after it is a
    // single byte, too short for the prefix itself.
    EXPECT_FALSE(stringBlockEntry(unit(5) + "ab", 0, text));
    EXPECT_FALSE(stringBlockEntry("\x01", 0, text));
}

TEST(StringBlock, ASurrogatePairIsOneCharacterWhereWideCharactersHoldIt) {
    std::wstring text;
    ASSERT_TRUE(stringBlockEntry(entry(u"a\U0001F600"), 0, text));
    // The entry holds three units: a, D83D and DE00. Where wchar_t has 4 bytes the pair must be
    // joined: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if constexpr (sizeof(wchar_t) == 2)
        EXPECT_EQ(text, (std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00)}));
    else
        EXPECT_EQ(text, (std::wstring{L'a', wchar_t(0x1F600)}));
}

// On Linux the executable's resources are files below the system root.
TEST(ModuleResources, ReadsTheExecutablesStringsRecordAndFiles) {
    const os::testing::ScopedSystemRoot root;
    const std::string& folder = root.path();
    if (folder.empty())
        GTEST_SKIP() << "the executable's own resources are Setup's; this one has none";
    const auto put = [&](const std::string& type, const std::string& name,
                         const std::string& bytes) {
        const std::filesystem::path path = std::filesystem::path(folder) / "resources" / type;
        std::filesystem::create_directories(path);
        std::ofstream(path / name, std::ios::binary) << bytes;
    };
    std::string block;
    for (int index = 0; index < 16; ++index)
        block += entry(index == 2 ? u"Installing %1" : u"");
    put("6", "3.0000", block);
    put("6", "3.0007", entry(u"") + entry(u"") + entry(u"Installiere %1"));
    put("EXE", "7.0000", "cabinet");
    put("10", "1.0000", "record");

    const ModuleResources resources;
    // Blocks hold 16 texts and are numbered from 1, so text 34 is in block 34 / 16 + 1 = 3 at
    // index 34 % 16 = 2. Language 0x0407 is served by the block ending in 0007; 0x0409 has no
    // block and gets the neutral 0000.
    EXPECT_EQ(loadStringEx(resources, 34, L"x", 0x0407), L"Installiere %1");
    EXPECT_EQ(loadStringEx(resources, 34, L"x", 0x0409), L"Installing %1");
    // Text 0 belongs to block 1, which was not written, so the caller's default comes back.
    EXPECT_EQ(loadStringEx(resources, 0, L"fallback", 0x0409), L"fallback");
    std::string bytes;
    EXPECT_TRUE(resources.executable(7, bytes));
    EXPECT_EQ(bytes, "cabinet");
    EXPECT_FALSE(resources.executable(8, bytes));
    EXPECT_TRUE(resources.extendedProperties(bytes));
    EXPECT_EQ(bytes, "record");
}

// The texts Setup shows, as the Windows test program carries them: every language of Setup's
// users has all five of its own (none falls back to the neutral block's English), each with the
// product name's insert, read as the characters they were written in.
TEST(ModuleResources, EveryLanguageOfSetupsUsersHasItsOwnTexts) {
    const os::testing::ScopedSystemRoot root;
    if (!root.path().empty())
        GTEST_SKIP() << "the texts are compiled into the Windows test program only";
    const std::uint16_t languages[] = {1,  2,  5,  6,  7,  8,  10, 11, 12, 14, 16,   17,   18,
                                       19, 21, 22, 25, 26, 27, 29, 31, 33, 36, 1044, 2052, 31748};
    const ModuleResources resources;
    for (int id = 32; id <= 36; ++id) {
        const std::wstring english = loadStringEx(resources, id, L"", 0);
        // The neutral text is the yardstick for the loop below, so a missing one stops the test:
        // an empty yardstick would differ from any translation and prove nothing.
        ASSERT_NE(english.find(L"%1"), std::wstring::npos) << id;
        for (const std::uint16_t language : languages) {
            const std::wstring text = loadStringEx(resources, id, L"", language);
            SCOPED_TRACE(testing::Message() << "text " << id << ", language " << language);
            EXPECT_NE(text, english);
            EXPECT_NE(text.find(L"%1"), std::wstring::npos);
            // A question mark or U+FFFD is the usual trace of a character lost in a conversion.
            EXPECT_EQ(text.find_first_of(L"?\uFFFD"), std::wstring::npos);
            if (id == 36) {
                EXPECT_NE(text.find(L" https://www.vextrel.com/support/downloads"),
                          std::wstring::npos);
            }
        }
    }
}

} // namespace
} // namespace vx::app::setupInstall
