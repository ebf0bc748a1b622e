#pragma once
// The host table a host driver process hands the core: the USB services, answered by scripted
// devices, and the monitor services, which record what the core announces.

#include "core/entry/HostTables.h"

namespace vx::host {

struct HostTable : _MUXCOREDDI_HOST {
    explicit HostTable(const _MUXCOREDDI_USB& usbServices,
                       const _MUXCOREDDI_MONITOR& monitorServices = {})
        : _MUXCOREDDI_HOST{usbServices, monitorServices} {}
};

// The USB services of scripted devices: every host device, pipe and transfer object they are
// given is one a ScriptedDevice made. Entry 3 receives the pipe index the core maps the endpoint
// to (its position among the interface's endpoints), as the core's USB handle sends it.
_MUXCOREDDI_USB scriptedUsbServices();

} // namespace vx::host
