#pragma once
// One line that describes a display as the add-on library reports it: its identity, monitor and
// adapter records, its state, activity type, mode and rotation. The tray utility writes it for
// every display the library announces.

#include "monitor-tools/annex/AnnexApi.h"

#include <string>

namespace vx::app::tray {

// The fields separated by "|": product id (hexadecimal), name, serial, the monitor record's
// bytes (hexadecimal, up to its last non-zero one), adapter label, device index and flags, then
// the state, activity type, mode and rotation by their names. Runs on the pump thread.
std::string displayDumpLine(annex::NazoDisplay display);

// Writes the line and a new line to the diagnostics.
void dumpDisplay(annex::NazoDisplay display);

} // namespace vx::app::tray
