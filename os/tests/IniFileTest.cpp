/*
 * Checks that INI keys are written and read by section without regard to case, and that a read
 * gives the caller's default where the file, section or key is missing. The fixture picks a path
 * from the clock before each test and deletes the file afterwards; its ScopedSystemRoot member
 * exists from before SetUp until after TearDown, so both run under it.
 */
#include "os/IniFile.h"
#include "os/FileSystem.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vx::os {
namespace {

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::wstring temporary;
        ASSERT_TRUE(files::temporaryFolder(temporary));
        file_ = temporary + L"VXSetting-" +
                std::to_wstring(std::chrono::steady_clock::now().time_since_epoch().count()) +
                L".ini";
    }
    void TearDown() override { files::deleteFile(file_); }

    testing::ScopedSystemRoot root_;
    std::wstring file_;
};

TEST_F(IniFileTest, WritesAndReadsKeysBySectionWithoutRegardToCase) {
    EXPECT_EQ(ini::readString(file_, L"VX_SETTINGS", L"AUTO_BRIGHTNESS", L"none"), L"none");
    EXPECT_EQ(ini::readInt(file_, L"VX_SETTINGS", L"AUTO_BRIGHTNESS", 7), 7u);
    ASSERT_TRUE(ini::writeString(file_, L"VX_SETTINGS", L"AUTO_BRIGHTNESS", L"1"));
    ASSERT_TRUE(ini::writeString(file_, L"VX_SETTINGS", L"LEVEL", L"42x"));
    ASSERT_TRUE(ini::writeString(file_, L"OTHER", L"AUTO_BRIGHTNESS", L"5"));
    // Differs from the first write in case alone, so it replaces the 1 instead of adding a second
    // key.
    ASSERT_TRUE(ini::writeString(file_, L"vx_settings", L"auto_brightness", L"0"));
    EXPECT_EQ(ini::readInt(file_, L"VX_SETTINGS", L"AUTO_BRIGHTNESS", 7), 0u);
    // Digits count up to the first other character, so "42x" reads as 42.
    EXPECT_EQ(ini::readInt(file_, L"Vx_Settings", L"LEVEL", 7), 42u);
    EXPECT_EQ(ini::readString(file_, L"OTHER", L"AUTO_BRIGHTNESS", L""), L"5");
    EXPECT_EQ(ini::readString(file_, L"VX_SETTINGS", L"MISSING", L"d"), L"d");
    EXPECT_EQ(ini::readString(file_, L"NOWHERE", L"LEVEL", L"d"), L"d");
}

TEST_F(IniFileTest, AFileInAMissingFolderIsNotWritten) {
    const std::wstring missing = L"C:\\No Such Folder 1f3a\\x.ini";
    EXPECT_FALSE(ini::writeString(missing, L"S", L"K", L"V"));
    EXPECT_EQ(ini::readString(missing, L"S", L"K", L"d"), L"d");
}

} // namespace
} // namespace vx::os
