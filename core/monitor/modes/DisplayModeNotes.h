#pragma once

#include "core/monitor/modes/DisplayMode.h"

#include <map>
#include <string>

namespace vx::sys {

// The display-mode table of the EDID text dumps: one note per mode, ordered like modes; a later
// note for the same mode replaces the earlier one.
using DisplayModeNotes = std::map<DisplayMode, std::string>;

} // namespace vx::sys
