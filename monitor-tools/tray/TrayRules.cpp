/*
 * Turns numbers and text into the tray program's decisions and wording, keeping no state between
 * calls. Start modes come from whole-text comparison, brightness from ordered thresholds, and
 * rotations and names from fixed tables. The two line builders combine the name lookups into
 * report text, so a number outside a table still gives a printable line.
 */
#include "monitor-tools/tray/TrayRules.h"

#include "monitor-tools/annex/AnnexApi.h"

#include <iomanip>
#include <sstream>

namespace vx::app::tray {

namespace {

// Both texts must end at the same position: "/install x" stops matching after 8 of its 10
// characters and is refused. Only A to Z are folded.
bool traySameText(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

} // namespace

StartMode startModeOf(const std::string& arguments) {
    if (traySameText(arguments, "/install") || traySameText(arguments, "-install"))
        return StartMode::Install;
    if (traySameText(arguments, "/remove") || traySameText(arguments, "-remove"))
        return StartMode::Remove;
    return StartMode::Normal;
}

std::string taskToolParameters(bool registering, const std::string& programPath,
                               const std::string& arguments) {
    if (!registering)
        return std::string("-D -T:\"").append(TaskName).append("\"");
    // The name and path are quoted because they may hold spaces. The arguments come last and
    // unquoted, so empty ones leave a bare "-A:".
    return std::string("-R -T:\"")
        .append(TaskName)
        .append("\" -P:\"")
        .append(programPath)
        .append("\"  -A:")
        .append(arguments);
}

// The comparisons are strict and run from the highest threshold down, so the thresholds must
// descend for every level to be reachable. With thresholds 100, 50 and 10, a light of 101 gives
// the high level, 100 the medium one and 10 the default.
std::uint32_t brightnessForLight(const monitortools::VxSettings& settings, std::uint32_t light) {
    if (light > settings.lightHigh)
        return settings.brightnessHigh;
    if (light > settings.lightMedium)
        return settings.brightnessMedium;
    if (light > settings.lightLow)
        return settings.brightnessLow;
    return settings.brightnessDefault;
}

// States 0 and 1 are the button states "Released" and "Pressed" in panelEventStateName, so they
// give no rotation and callers must test the result.
std::optional<std::uint32_t> rotationForEventState(std::uint32_t eventState) {
    switch (eventState) {
    case 2:
        return annex::ROT_LEFT_270DEG;
    case 3:
        return annex::ROT_VERTICAL_0DEG;
    case 4:
        return annex::ROT_DOWN_180DEG;
    case 5:
        return annex::ROT_RIGHT_90DEG;
    default:
        return std::nullopt;
    }
}

const char* panelPropertyName(std::uint32_t property) {
    // The position is the property number, 0 to 15, so a name inserted in the middle would shift
    // all later ones; 16 already gives "Unknown".
    static const char* const names[] = {"Brightness",
                                        "Brightness steps",
                                        "Contrast",
                                        "Contrast steps",
                                        "Gamma",
                                        "Gamma tables",
                                        "Light Sensor",
                                        "Analogue Input 1",
                                        "Analogue Input 2",
                                        "Analogue Input 3",
                                        "Analogue Input 4",
                                        "Analogue Input 5",
                                        "Analogue Input 6",
                                        "Analogue Input 7",
                                        "Analogue Input Max Steps",
                                        "Rotation Sensor"};
    return property < std::size(names) ? names[property] : "Unknown";
}

const char* panelEventSourceName(std::uint32_t source) {
    static const char* const names[] = {"request for update", "OSD button", "Up button",
                                        "Down button",        "Soft OSD",   "Rotation sensor"};
    return source < std::size(names) ? names[source] : "Unknown!";
}

const char* panelEventStateName(std::uint32_t state) {
    static const char* const names[] = {"Released",    "Pressed",     "Rotation 00",
                                        "Rotation 01", "Rotation 10", "Rotation 11"};
    return state < std::size(names) ? names[state] : "Unknown";
}

// Source 5 with state 3 gives "Rotation sensor: Rotation 01" and a new line.
std::string panelEventLine(std::uint32_t source, std::uint32_t state) {
    return std::string(panelEventSourceName(source)) + ": " + panelEventStateName(state) + "\n";
}

std::string panelReportLine(std::uint32_t property, std::uint32_t value) {
    std::ostringstream line;
    // A width applies only to the next item, so it is set twice. It pads but never cuts: "Analogue
    // Input Max Steps" fills its 24 characters exactly, and a ten-digit value makes the line one
    // character longer.
    line << std::setw(24) << panelPropertyName(property) << ":" << std::setw(9) << value << "\n";
    return line.str();
}

} // namespace vx::app::tray
