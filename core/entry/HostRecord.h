#pragma once
// The process-wide copy of the host's table, written by every initialisation that is accepted
// and never cleared: the USB objects keep pointing at its USB part.

#include "core/entry/HostTables.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

_MUXCOREDDI_HOST& hostRecord();

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
