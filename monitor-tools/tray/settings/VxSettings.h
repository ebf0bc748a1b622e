#pragma once
// "VXSetting.ini", the settings that the tray utility writes and both monitor programs read:
// section VX_SETTINGS with the two switches and the light-to-brightness table.

#include <cstdint>
#include <string>

namespace vx::monitortools {

constexpr const char* SettingsSection = "VX_SETTINGS";
constexpr const char* AutoBrightnessKey = "AUTO_BRIGHTNESS";
constexpr const char* AutoRotateKey = "AUTO_ROTATE";

struct VxSettings {
    bool autoBrightness = false;
    bool autoRotate = true;
    std::uint32_t lightHigh = 0;
    std::uint32_t lightMedium = 0;
    std::uint32_t lightLow = 0;
    std::uint32_t brightnessHigh = 0;
    std::uint32_t brightnessMedium = 0;
    std::uint32_t brightnessLow = 0;
    std::uint32_t brightnessDefault = 0;
};

// "VXSetting.ini" in the running program's folder; empty when the program's path is unknown.
std::string settingsFilePath();

// Every key, a missing one reading as 0 (non-zero switches are on).
VxSettings readSettings(const std::string& path);
// One key as an integer, 0 when missing.
std::uint32_t readSetting(const std::string& path, const char* key);

// Creates the file anew with the nine keys and their defaults, AUTO_BRIGHTNESS as given, and
// answers the settings now in force, as if read back.
VxSettings writeDefaultSettings(const std::string& path, bool autoBrightness);
// Writes a switch as "0" or "1", keeping the rest of the file.
bool writeSwitch(const std::string& path, const char* key, bool on);

} // namespace vx::monitortools
