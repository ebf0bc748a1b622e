#include "setup/app/payload/ModuleResources.h"

#include "core/sys/text/StringUtils.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vx::app::setupInstall {
namespace {

std::string unit(std::uint16_t value) {
    return std::string{static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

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
    EXPECT_FALSE(stringBlockEntry(unit(5) + "ab", 0, text));
    EXPECT_FALSE(stringBlockEntry("\x01", 0, text));
}

TEST(StringBlock, ASurrogatePairIsOneCharacterWhereWideCharactersHoldIt) {
    std::wstring text;
    ASSERT_TRUE(stringBlockEntry(entry(u"a\U0001F600"), 0, text));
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
    EXPECT_EQ(loadStringEx(resources, 34, L"x", 0x0407), L"Installiere %1");
    EXPECT_EQ(loadStringEx(resources, 34, L"x", 0x0409), L"Installing %1");
    EXPECT_EQ(loadStringEx(resources, 0, L"fallback", 0x0409), L"fallback");
    std::string bytes;
    EXPECT_TRUE(resources.executable(7, bytes));
    EXPECT_EQ(bytes, "cabinet");
    EXPECT_FALSE(resources.executable(8, bytes));
    EXPECT_TRUE(resources.extendedProperties(bytes));
    EXPECT_EQ(bytes, "record");
}

} // namespace
} // namespace vx::app::setupInstall
