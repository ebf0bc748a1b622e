// The tray utility's resources as the Windows build compiles them into a program, read back from
// this test program, which carries the same script.

#include "os/Resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The numbers of the standard Windows resource types, followed by the neutral language.
constexpr int DialogType = 5;
constexpr int AcceleratorType = 9;
constexpr int GroupIconType = 14;
constexpr std::uint16_t Neutral = 0;

// Copies the bytes because an offset need not be aligned. Past the end it answers 0, so a
// truncated resource fails a comparison instead of being read out of bounds.
std::uint16_t word(const std::string& bytes, std::size_t at) {
    std::uint16_t value = 0;
    if (at + 2 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// The UTF-16 string of a string-table block's entry, as ASCII.
std::string tableString(const std::string& block, int index) {
    // Entries have no index: a length word is followed by that many UTF-16 units, so the earlier
    // ones must be stepped over. "TQ415" takes 2 + 2 * 5 = 12 bytes, an empty entry 2.
    std::size_t at = 0;
    for (int i = 0; i < index; ++i)
        at += 2 + 2 * std::size_t{word(block, at)};
    std::string text;
    for (std::uint16_t i = 0; i < word(block, at); ++i)
        text += static_cast<char>(word(block, at + 2 + 2 * std::size_t{i}));
    return text;
}

TEST(TrayResources, WindowTitleAndClassAreTq415) {
    std::string block;
    // Strings 96 to 111 share block 7.
    ASSERT_TRUE(
        vx::os::resources::load(vx::os::resources::StringType, 103 / 16 + 1, Neutral, block));
    // Within the block, string 103 is entry 7 and string 109 is entry 13.
    EXPECT_EQ(tableString(block, 103 % 16), "TQ415");
    EXPECT_EQ(tableString(block, 109 % 16), "TQ415");
}

TEST(TrayResources, AltQuestionMarkAndAltSlashGiveTheAboutCommand) {
    std::string table;
    ASSERT_TRUE(vx::os::resources::load(AcceleratorType, 109, Neutral, table));
    ASSERT_EQ(table.size(), 16u);
    struct Key {
        std::uint16_t flags;
        std::uint16_t key;
        std::uint16_t command;
    };
    std::vector<Key> keys;
    // An entry takes 8 bytes: three words and 2 bytes of padding, so 16 bytes hold two keys.
    for (std::size_t at = 0; at < table.size(); at += 8)
        keys.push_back({word(table, at), word(table, at + 2), word(table, at + 4)});
    constexpr std::uint16_t Alt = 0x10;
    constexpr std::uint16_t LastEntry = 0x80;
    EXPECT_EQ(keys[0].flags, Alt);
    EXPECT_EQ(keys[0].key, '?');
    EXPECT_EQ(keys[0].command, 104);
    // The final entry carries the end mark in addition to Alt.
    EXPECT_EQ(keys[1].flags, Alt | LastEntry);
    EXPECT_EQ(keys[1].key, '/');
    EXPECT_EQ(keys[1].command, 104);
}

TEST(TrayResources, IconGroupHoldsTheWindowClassIcons) {
    std::string group;
    ASSERT_TRUE(vx::os::resources::load(GroupIconType, 139, Neutral, group));
    // The group's header: reserved 0, type 1 (icons), then the number of pictures.
    EXPECT_EQ(word(group, 0), 0);
    EXPECT_EQ(word(group, 2), 1);
    EXPECT_GE(word(group, 4), 1);
}

TEST(TrayResources, AboutDialogIsAModalFrameWithCaptionAndSystemMenu) {
    std::string dialog;
    ASSERT_TRUE(vx::os::resources::load(DialogType, 103, Neutral, dialog));
    // The fixed part and the empty menu and class words fill 30 bytes; the caption starts right
    // after them.
    ASSERT_GE(dialog.size(), 30u);
    // An extended template: version 1, signature 0xFFFF.
    EXPECT_EQ(word(dialog, 0), 1);
    EXPECT_EQ(word(dialog, 2), 0xFFFF);
    // The style follows the version, signature, help id and extended style, 2 + 2 + 4 + 4 = 12
    // bytes, with its low word first.
    const std::uint32_t style =
        std::uint32_t{word(dialog, 12)} | (std::uint32_t{word(dialog, 14)} << 16);
    constexpr std::uint32_t ModalFrame = 0x80;
    constexpr std::uint32_t Caption = 0x00C00000;
    constexpr std::uint32_t SystemMenu = 0x00080000;
    EXPECT_EQ(style & (ModalFrame | Caption | SystemMenu), ModalFrame | Caption | SystemMenu);
    EXPECT_EQ(word(dialog, 16), 4) << "icon, two lines of text and OK";
    // Width and height are in dialog units, not pixels.
    EXPECT_EQ(word(dialog, 22), 170);
    EXPECT_EQ(word(dialog, 24), 62);
    // No menu, the standard class, then the caption.
    EXPECT_EQ(word(dialog, 26), 0);
    EXPECT_EQ(word(dialog, 28), 0);
    std::string caption;
    // The caption is UTF-16 and ends at a zero word.
    for (std::size_t at = 30; word(dialog, at) != 0 && at < dialog.size(); at += 2)
        caption += static_cast<char>(word(dialog, at));
    EXPECT_EQ(caption, "About TQ415");
}

} // namespace
