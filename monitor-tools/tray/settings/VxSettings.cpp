/*
 * Maps the settings file to a VxSettings value and back, with one table tying each numeric key to
 * its default text and its field. Every call that reads or changes settings loads the file afresh,
 * so nothing is cached between calls.
 */
#include "monitor-tools/tray/settings/VxSettings.h"

#include "monitor-tools/tray/settings/IniFile.h"
#include "os/Paths.h"

namespace vx::monitortools {

namespace {

// The member pointer lets one loop fill every numeric field, so a new number needs only a field
// and a table row.
struct SettingKey {
    const char* key;
    const char* defaultText;
    std::uint32_t VxSettings::*number;
};

// The table's keys after the two switches, in the order in which the file lists them.
const SettingKey tableKeys[] = {
    {"Light_Sensor_High_Value", "100", &VxSettings::lightHigh},
    {"Light_Sensor_Medium_Value", "50", &VxSettings::lightMedium},
    {"Light_Sensor_Low_Value", "10", &VxSettings::lightLow},
    {"Brightness_High_Value", "32", &VxSettings::brightnessHigh},
    {"Brightness_Medium_Value", "24", &VxSettings::brightnessMedium},
    {"Brightness_Low_Value", "16", &VxSettings::brightnessLow},
    {"Brightness_Default_Value", "8", &VxSettings::brightnessDefault},
};

// A missing key reads as 0, not as its table default; for a switch that means off, and any nonzero
// number means on.
VxSettings settingsOf(const IniFile& file) {
    VxSettings settings;
    settings.autoRotate = file.integer(SettingsSection, AutoRotateKey, 0) != 0;
    settings.autoBrightness = file.integer(SettingsSection, AutoBrightnessKey, 0) != 0;
    for (const SettingKey& key : tableKeys)
        settings.*key.number = file.integer(SettingsSection, key.key, 0);
    return settings;
}

} // namespace

std::string settingsFilePath() {
    const std::string program = os::executablePath();
    const std::string name = os::fileNameOf(program);
    // A path that is empty or only a file name has no directory to use, so the result is empty.
    if (program.empty() || name.size() >= program.size())
        return {};
    return os::joinPath(program.substr(0, program.size() - name.size()), "VXSetting.ini");
}

VxSettings readSettings(const std::string& path) {
    return settingsOf(IniFile::load(path));
}

std::uint32_t readSetting(const std::string& path, const char* key) {
    return IniFile::load(path).integer(SettingsSection, key, 0);
}

VxSettings writeDefaultSettings(const std::string& path, bool autoBrightness) {
    IniFile file;
    file.set(SettingsSection, AutoBrightnessKey, autoBrightness ? "1" : "0");
    file.set(SettingsSection, AutoRotateKey, "1");
    for (const SettingKey& key : tableKeys)
        file.set(SettingsSection, key.key, key.defaultText);
    file.save(path);
    // The values come from the file in memory, so they hold the defaults even when saving failed.
    return settingsOf(file);
}

// Loads and rewrites the whole file, so other keys and comments survive. A missing file becomes
// one with just the section and this key.
bool writeSwitch(const std::string& path, const char* key, bool on) {
    IniFile file = IniFile::load(path);
    file.set(SettingsSection, key, on ? "1" : "0");
    return file.save(path);
}

} // namespace vx::monitortools
