/*
 * Pins down the tray's pure rules by calling each with literal inputs and comparing the exact
 * result. The command line picks a start mode, the task tool gets its parameter text, a light
 * reading becomes a brightness level, a sensor state becomes a rotation, and panel properties
 * become report lines. The tests share no state and can run in any order.
 */
#include "monitor-tools/tray/TrayRules.h"

#include "monitor-tools/annex/AnnexApi.h"

#include <gtest/gtest.h>

namespace vx::app::tray {
namespace {

TEST(TrayCommandLine, OnlyTheWholeSwitchInAnyCaseSelectsItsMode) {
    // The whole text must match after a slash or dash: trailing words, a missing letter or a
    // missing prefix all fall back to Normal.
    const std::pair<const char*, StartMode> cases[] = {
        {"/install", StartMode::Install},    {"-INSTALL", StartMode::Install},
        {"/Remove", StartMode::Remove},      {"-remove", StartMode::Remove},
        {"/install now", StartMode::Normal}, {"", StartMode::Normal},
        {"/instal", StartMode::Normal},      {"install", StartMode::Normal},
    };
    for (const auto& [text, mode] : cases)
        EXPECT_EQ(startModeOf(text), mode) << text;
}

TEST(TrayTaskTool, RegistersAndRemovesTheTaskByName) {
    // An empty third argument still leaves the closing -A: in the text, with two spaces before it.
    EXPECT_EQ(taskToolParameters(true, "C:\\Program Files\\Olvane\\Olvane Ribbex Utility.exe", ""),
              "-R -T:\"Olvane Ribbex Utility\" -P:\"C:\\Program Files\\Olvane\\Olvane Ribbex "
              "Utility.exe\"  -A:");
    EXPECT_EQ(taskToolParameters(false, "ignored", "ignored"), "-D -T:\"Olvane Ribbex Utility\"");
}

TEST(TrayLightTable, TheDefaultTableMapsEachBandToItsLevel) {
    monitortools::VxSettings settings;
    settings.lightHigh = 100;
    settings.lightMedium = 50;
    settings.lightLow = 10;
    settings.brightnessHigh = 32;
    settings.brightnessMedium = 24;
    settings.brightnessLow = 16;
    settings.brightnessDefault = 8;
    // A reading must exceed a limit to reach its band: 101 gives 32, but exactly 100 gives 24. The
    // largest value guards against a signed comparison, which would see -1 and give 8.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {101, 32}, {100, 24}, {51, 24}, {50, 16}, {11, 16}, {10, 8}, {0, 8}, {0xFFFFFFFF, 32}};
    for (const auto& [light, level] : cases)
        EXPECT_EQ(brightnessForLight(settings, light), level) << light;
}

TEST(TrayRotation, TheFourSensorPositionsRotateAndNothingElseDoes) {
    EXPECT_EQ(rotationForEventState(2), annex::ROT_LEFT_270DEG);
    EXPECT_EQ(rotationForEventState(3), annex::ROT_VERTICAL_0DEG);
    EXPECT_EQ(rotationForEventState(4), annex::ROT_DOWN_180DEG);
    EXPECT_EQ(rotationForEventState(5), annex::ROT_RIGHT_90DEG);
    // These states lie just outside the accepted 2 to 5.
    for (const std::uint32_t state : {0u, 1u, 6u})
        EXPECT_FALSE(rotationForEventState(state)) << state;
}

TEST(TrayPanelReport, AlignsTheNameTo24AndTheValueTo9) {
    EXPECT_EQ(panelReportLine(6, 101), "            Light Sensor:      101\n");
    EXPECT_EQ(panelReportLine(14, 7), "Analogue Input Max Steps:        7\n");
    EXPECT_EQ(panelReportLine(16, 1), "                 Unknown:        1\n");
    EXPECT_STREQ(panelPropertyName(7), "Analogue Input 1");
    EXPECT_STREQ(panelPropertyName(15), "Rotation Sensor");
}

} // namespace
} // namespace vx::app::tray
