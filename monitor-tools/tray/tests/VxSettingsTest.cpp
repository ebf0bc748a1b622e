/*
 * Checks the settings file through real reads and writes in the temporary folder. Each test
 * creates the file itself, either with the default writer or by hand, then compares the bytes on
 * disk or the values read back.
 */
#include "monitor-tools/tray/settings/VxSettings.h"
#include "monitor-tools/tray/settings/IniFile.h"
#include "os/Files.h"
#include "os/Paths.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vx::monitortools {
namespace {

class VxSettingsTest : public ::testing::Test {
protected:
    // Runs after each test, even one with failed expectations, so the shared path starts without a
    // leftover file.
    ~VxSettingsTest() override { os::deleteFile(path); }
    const std::string path = os::joinPath(os::temporaryPath(), "vx_tray_settings_test.ini");
};

TEST_F(VxSettingsTest, TheDefaultsAreTheNineKeysInTheirOrder) {
    const VxSettings settings = writeDefaultSettings(path, true);
    // Binary mode keeps the \r\n pairs intact for the comparison; text mode on Windows would turn
    // them into \n.
    std::ifstream file(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(text, "[VX_SETTINGS]\r\n"
                    "AUTO_BRIGHTNESS=1\r\n"
                    "AUTO_ROTATE=1\r\n"
                    "Light_Sensor_High_Value=100\r\n"
                    "Light_Sensor_Medium_Value=50\r\n"
                    "Light_Sensor_Low_Value=10\r\n"
                    "Brightness_High_Value=32\r\n"
                    "Brightness_Medium_Value=24\r\n"
                    "Brightness_Low_Value=16\r\n"
                    "Brightness_Default_Value=8\r\n");
    EXPECT_TRUE(settings.autoBrightness);
    EXPECT_TRUE(settings.autoRotate);
    EXPECT_EQ(settings.lightHigh, 100u);
    EXPECT_EQ(settings.brightnessDefault, 8u);
    // Writing again over the existing file must replace the earlier 1 with 0, both in the result
    // and on disk.
    EXPECT_FALSE(writeDefaultSettings(path, false).autoBrightness);
    EXPECT_EQ(readSetting(path, AutoBrightnessKey), 0u);
}

TEST_F(VxSettingsTest, SwitchesAreWrittenIntoTheExistingFile) {
    writeDefaultSettings(path, false);
    EXPECT_TRUE(writeSwitch(path, AutoBrightnessKey, true));
    EXPECT_TRUE(writeSwitch(path, AutoRotateKey, false));
    const VxSettings settings = readSettings(path);
    EXPECT_TRUE(settings.autoBrightness);
    EXPECT_FALSE(settings.autoRotate);
    // A key that neither switch touched keeps its default.
    EXPECT_EQ(settings.brightnessHigh, 32u);
}

TEST_F(VxSettingsTest, MissingKeysReadAsZero) {
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read.
    std::ofstream(path) << "[VX_SETTINGS]\nAUTO_ROTATE=1\n";
    const VxSettings settings = readSettings(path);
    EXPECT_TRUE(settings.autoRotate);
    EXPECT_FALSE(settings.autoBrightness);
    // An absent key gives 0, not the 100 that the default writer would store.
    EXPECT_EQ(settings.lightHigh, 0u);
    EXPECT_EQ(settings.brightnessDefault, 0u);
}

} // namespace
} // namespace vx::monitortools
