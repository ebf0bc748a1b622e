#pragma once
// The tray utility's fixed rules: its command line, the scheduled-task tool's parameters, the
// light-to-brightness table, the orientation sensor's rotations and the panel report's lines.

#include "monitor-tools/tray/settings/VxSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace vx::app::tray {

enum class StartMode { Normal, Install, Remove };

// The whole argument text against "/install", "-install", "/remove" and "-remove", without
// regard to letter case; anything else (also a switch followed by more words) is a normal start.
StartMode startModeOf(const std::string& arguments);

constexpr const char* TaskName = "Olvane Ribbex Utility";
constexpr const char* TaskToolName = "TaskPlanter.exe";

// The scheduled-task tool's parameters: registering the program with its arguments, or removing
// the task.
std::string taskToolParameters(bool registering, const std::string& programPath,
                               const std::string& arguments);

// The brightness level for a light-sensor value: above the high threshold the high level, above
// the medium one the medium level, above the low one the low level, else the default level.
std::uint32_t brightnessForLight(const monitortools::VxSettings& settings, std::uint32_t light);

// The rotation for an orientation-sensor event state (2 to 5); none for any other state.
std::optional<std::uint32_t> rotationForEventState(std::uint32_t eventState);

// The name this program writes for a panel property ("Unknown" for others).
const char* panelPropertyName(std::uint32_t property);
// The names of a panel report's event source ("Unknown!" for others) and event state ("Unknown"
// for others).
const char* panelEventSourceName(std::uint32_t source);
const char* panelEventStateName(std::uint32_t state);
// The line that opens a written report: the source's name, ": ", the state's name, a new line.
std::string panelEventLine(std::uint32_t source, std::uint32_t state);
// The name right-aligned in 24 characters, ":", the value right-aligned in 9, and a new line.
std::string panelReportLine(std::uint32_t property, std::uint32_t value);

} // namespace vx::app::tray
