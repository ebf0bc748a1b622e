#pragma once
// The host table a host driver process hands the core. The USB services are filled from
// scripted devices; the monitor services join them when the host drives the whole core.

#include "core/platform/usb/HostInterface.h"

namespace vx::host {

struct HostTable {
    _MUXCOREDDI_USB usb;
};

// The USB services of scripted devices: every host device, pipe and transfer object they are
// given is one a ScriptedDevice made.
_MUXCOREDDI_USB scriptedUsbServices();

} // namespace vx::host
