#pragma once
// The 25 entry slots that the host calls. Each passes the entry gate, logs its arguments under
// "muxcore entry", converts them and forwards to the USB bus, the power hub, the desktop manager
// or the monitor-description parser. No exception leaves a slot: a slot refused by the gate or
// failing inside answers its failure (-1, E_FAIL, false, or nothing copied) after a log line.

#include "core/entry/HostTables.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

void fillEntryTable(_MUXCOREDDI_ENTRY& entry);

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
