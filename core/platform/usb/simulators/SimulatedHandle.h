#pragma once
// Choosing a simulated handle for a device whose path names a device simulator.
//
// The markers come from device-supplied text (the serial number is part of the path), so a
// simulator is used only when the machine allows it: the machine-only "Core" option
// "EnableUsbSimulators" (off by default). A simulator name must also be plain (letters, digits,
// "_", "-", ".") and a channel factory must be installed.

#include "core/platform/usb/handles/Handle.h"

#include <memory>
#include <string>

namespace vx::sys::usb {

// The "Core" option "EnableUsbSimulators", read from the machine's values only; false when it is
// not set or cannot be read.
bool simulatorsEnabled();

// A pipe-backed handle for a path containing "VX_PIPE_NAZOSIM", a TCP-backed one for
// "VX_TCP_NAZOSIM" (the simulator name runs from the marker to the end of the path); otherwise,
// or when simulators are not allowed, the handle itself.
std::shared_ptr<Handle> createSimulatedHandle(std::shared_ptr<Handle> handle,
                                              const std::string& devicePath, bool dfu);

} // namespace vx::sys::usb
