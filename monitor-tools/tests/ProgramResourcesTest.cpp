// The resources of the built monitor programs, read from their program files as data: the
// Windows programs themselves under wine, the compiled resource files beside them elsewhere.

#include "os/Error.h"
#include "os/Paths.h"
#include "os/Resources.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int DialogType = 5;
constexpr int AcceleratorType = 9;
constexpr int GroupIconType = 14;
constexpr std::uint16_t Neutral = 0;

std::string programBeside(const std::string& name) {
    const std::string self = vx::os::executablePath();
    const std::string selfName = vx::os::fileNameOf(self);
    const bool exe = selfName.size() > 4 && selfName.substr(selfName.size() - 4) == ".exe";
    return vx::os::joinPath(self.substr(0, self.size() - selfName.size()),
                            exe ? name + ".exe" : name);
}

// The resource of the program, or a failure that names the program and the error.
::testing::AssertionResult programResource(const std::string& program, int type, int id,
                                           std::string& bytes) {
    if (vx::os::resources::loadFromProgram(programBeside(program), type, id, Neutral, bytes))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << program << " has no resource " << type << "/" << id
                                         << " (error " << vx::os::lastError() << ")";
}

const std::string Tray = "Olvane Ribbex Utility";

std::uint16_t word(const std::string& bytes, std::size_t at) {
    std::uint16_t value = 0;
    if (at + 2 <= bytes.size())
        std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

// The UTF-16 string of a string-table block's entry, as ASCII.
std::string tableString(const std::string& block, int index) {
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
    ASSERT_TRUE(programResource(Tray, vx::os::resources::StringType, 103 / 16 + 1, block));
    EXPECT_EQ(tableString(block, 103 % 16), "TQ415");
    EXPECT_EQ(tableString(block, 109 % 16), "TQ415");
}

TEST(TrayResources, AltQuestionMarkAndAltSlashGiveTheAboutCommand) {
    std::string table;
    ASSERT_TRUE(programResource(Tray, AcceleratorType, 109, table));
    ASSERT_EQ(table.size(), 16u);
    struct Key {
        std::uint16_t flags;
        std::uint16_t key;
        std::uint16_t command;
    };
    std::vector<Key> keys;
    for (std::size_t at = 0; at < table.size(); at += 8)
        keys.push_back({word(table, at), word(table, at + 2), word(table, at + 4)});
    constexpr std::uint16_t Alt = 0x10;
    constexpr std::uint16_t LastEntry = 0x80;
    EXPECT_EQ(keys[0].flags, Alt);
    EXPECT_EQ(keys[0].key, '?');
    EXPECT_EQ(keys[0].command, 104);
    EXPECT_EQ(keys[1].flags, Alt | LastEntry);
    EXPECT_EQ(keys[1].key, '/');
    EXPECT_EQ(keys[1].command, 104);
}

TEST(TrayResources, IconGroupHoldsTheWindowClassIcons) {
    std::string group;
    ASSERT_TRUE(programResource(Tray, GroupIconType, 139, group));
    // The group's header: reserved 0, type 1 (icons), then the number of pictures.
    EXPECT_EQ(word(group, 0), 0);
    EXPECT_EQ(word(group, 2), 1);
    EXPECT_GE(word(group, 4), 1);
}

TEST(TrayResources, AboutDialogIsAModalFrameWithCaptionAndSystemMenu) {
    std::string dialog;
    ASSERT_TRUE(programResource(Tray, DialogType, 103, dialog));
    ASSERT_GE(dialog.size(), 30u);
    // An extended template: version 1, signature 0xFFFF.
    EXPECT_EQ(word(dialog, 0), 1);
    EXPECT_EQ(word(dialog, 2), 0xFFFF);
    const std::uint32_t style =
        std::uint32_t{word(dialog, 12)} | (std::uint32_t{word(dialog, 14)} << 16);
    constexpr std::uint32_t ModalFrame = 0x80;
    constexpr std::uint32_t Caption = 0x00C00000;
    constexpr std::uint32_t SystemMenu = 0x00080000;
    EXPECT_EQ(style & (ModalFrame | Caption | SystemMenu), ModalFrame | Caption | SystemMenu);
    EXPECT_EQ(word(dialog, 16), 4) << "icon, two lines of text and OK";
    EXPECT_EQ(word(dialog, 22), 170);
    EXPECT_EQ(word(dialog, 24), 62);
    // No menu, the standard class, then the caption.
    EXPECT_EQ(word(dialog, 26), 0);
    EXPECT_EQ(word(dialog, 28), 0);
    std::string caption;
    for (std::size_t at = 30; word(dialog, at) != 0 && at < dialog.size(); at += 2)
        caption += static_cast<char>(word(dialog, at));
    EXPECT_EQ(caption, "About TQ415");
}

// The controls of an extended dialog template: their ids, classes (a number of the standard
// classes, else the class name) and titles (a number names a resource).
struct DialogItem {
    std::uint32_t id = 0;
    std::string className;
    std::string title;
};

// A text or a number of a template: 0xFFFF and the number, or a text ended by 0.
std::string templateText(const std::string& bytes, std::size_t& at) {
    if (word(bytes, at) == 0xFFFF) {
        const std::string number = "#" + std::to_string(word(bytes, at + 2));
        at += 4;
        return number;
    }
    std::string text;
    for (; at + 2 <= bytes.size() && word(bytes, at) != 0; at += 2)
        text += static_cast<char>(word(bytes, at));
    at += 2;
    return text;
}

std::vector<DialogItem> dialogItems(const std::string& dialog) {
    std::vector<DialogItem> items;
    std::size_t at = 26;
    templateText(dialog, at); // menu
    templateText(dialog, at); // class
    templateText(dialog, at); // caption
    at += 6;                  // point size, weight, italic and character set
    templateText(dialog, at); // typeface
    for (std::uint16_t i = 0; i < word(dialog, 16) && at < dialog.size(); ++i) {
        at = (at + 3) & ~std::size_t{3};
        DialogItem item;
        item.id = std::uint32_t{word(dialog, at + 20)} | std::uint32_t{word(dialog, at + 22)} << 16;
        at += 24;
        item.className = templateText(dialog, at);
        item.title = templateText(dialog, at);
        at += 2 + word(dialog, at);
        items.push_back(item);
    }
    return items;
}

const std::string Osd = "Annex_OSD";

TEST(OsdResources, DisplayIsALayeredTopmostToolDialogWithItsIconAndLevelBar) {
    std::string dialog;
    ASSERT_TRUE(programResource(Osd, DialogType, 280, dialog));
    ASSERT_GE(dialog.size(), 30u);
    EXPECT_EQ(word(dialog, 2), 0xFFFF);
    const std::uint32_t extendedStyle =
        std::uint32_t{word(dialog, 8)} | (std::uint32_t{word(dialog, 10)} << 16);
    constexpr std::uint32_t Layered = 0x00080000;
    constexpr std::uint32_t ToolWindow = 0x80;
    constexpr std::uint32_t Topmost = 0x8;
    EXPECT_EQ(extendedStyle & (Layered | ToolWindow | Topmost), Layered | ToolWindow | Topmost);
    const std::uint32_t style =
        std::uint32_t{word(dialog, 12)} | (std::uint32_t{word(dialog, 14)} << 16);
    constexpr std::uint32_t Popup = 0x80000000;
    constexpr std::uint32_t Caption = 0x00C00000;
    EXPECT_EQ(style & (Popup | Caption), Popup);
    EXPECT_EQ(word(dialog, 22), 264);
    EXPECT_EQ(word(dialog, 24), 46);
    const std::vector<DialogItem> items = dialogItems(dialog);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 1120u);
    EXPECT_EQ(items[0].className, "#130") << "a static control";
    EXPECT_EQ(items[0].title, "#1116") << "showing icon 1116";
    EXPECT_EQ(items[1].id, 1118u);
    // Class names are matched without regard to case; resource compilers differ in theirs.
    std::string barClass = items[1].className;
    for (char& c : barClass)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(barClass, "msctls_progress32");

    std::string icon;
    EXPECT_TRUE(programResource(Osd, GroupIconType, 1116, icon));
}

} // namespace
