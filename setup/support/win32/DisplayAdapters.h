#pragma once
// Switching the machine's PCI display adapters off and on, and whether one of the maker's display
// adapters waits for a restart.

#include "core/sys/logger/Logged.h"

namespace vx::sys::win32 {

// Enables (or disables) every present display adapter whose device id begins with "PCI\". True
// when the machine must restart for the change: an adapter of the maker was pending already, a
// switch failed, or an adapter reports that it needs a restart (its install flags, its node
// status, or after enabling a problem that a restart clears).
bool restartDisplayAdapters(const Logger::Logged& log, bool enable);

// True when a display adapter whose hardware id holds "Vextrel" needs a restart or is about to be
// removed.
bool isVxDisplayAdapterPending();

} // namespace vx::sys::win32
