/*
 * Feeds short INI texts to the reader and checks what comes back by section and key, then edits a
 * parsed text and compares the whole output. The cases hold together one round trip: parse, set,
 * text and parse again must agree.
 */
#include "monitor-tools/tray/settings/IniFile.h"

#include <gtest/gtest.h>

namespace vx::monitortools {
namespace {

TEST(IniFile, ReadsKeysOfTheirSectionWithoutRegardToCase) {
    const IniFile file = IniFile::parse("; written by hand\r\n"
                                        "[Other]\r\n"
                                        "AUTO_ROTATE=5\r\n"
                                        " [ vx_settings ] \n"
                                        "  auto_rotate = 1 \n"
                                        "AUTO_ROTATE=0\n"
                                        ";AUTO_BRIGHTNESS=1\n"
                                        "Light_Sensor_High_Value=100\n");
    EXPECT_EQ(file.integer("VX_SETTINGS", "AUTO_ROTATE", 9), 1u);
    EXPECT_EQ(file.integer("Other", "auto_rotate", 9), 5u);
    // The line that starts with a semicolon is no key, so the caller's fallback of 9 comes back.
    EXPECT_EQ(file.integer("VX_SETTINGS", "AUTO_BRIGHTNESS", 9), 9u);
    EXPECT_EQ(file.value("VX_SETTINGS", "Light_Sensor_High_Value"), "100");
}

TEST(IniFile, ReadsIntegersAsTheProfileReaderDoes) {
    struct Case {
        const char* value;
        std::uint32_t number;
    };
    // Digits are read up to the first other character, so "42abc" is 42 and "abc" is 0. A number
    // too large for 32 bits stops at 0xFFFFFFFF. The fallback of 5 never shows, because the key is
    // present even when its value is empty.
    const Case cases[] = {{"42", 42},
                          {"42abc", 42},
                          {"abc", 0},
                          {"", 0},
                          {"-3", 0},
                          {"007", 7},
                          {"99999999999", 0xFFFFFFFF}};
    for (const Case& c : cases) {
        const IniFile file = IniFile::parse(std::string("[s]\nk=") + c.value + "\n");
        EXPECT_EQ(file.integer("s", "k", 5), c.number) << c.value;
    }
}

TEST(IniFile, WritesKeysInPlaceOrAtTheEndOfTheirSection) {
    IniFile file = IniFile::parse("; kept\n[A]\nx=1\n\n[B]\ny=2\n");
    // Section and key match without regard to case and keep the file's own spelling. The new key z
    // goes before the blank line that ends [A], and the unknown section C is appended.
    file.set("a", "X", "7");
    file.set("A", "z", "3");
    file.set("C", "w", "4");
    EXPECT_EQ(file.text(), "; kept\r\n[A]\r\nx=7\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
    EXPECT_EQ(IniFile::parse(file.text()).integer("A", "x", 0), 7u);
}

TEST(IniFile, AMissingFileReadsAsEmpty) {
    const IniFile file = IniFile::load("/nonexistent/folder/VXSetting.ini");
    EXPECT_EQ(file.integer("VX_SETTINGS", "AUTO_BRIGHTNESS", 0), 0u);
    EXPECT_EQ(file.text(), "");
}

} // namespace
} // namespace vx::monitortools
