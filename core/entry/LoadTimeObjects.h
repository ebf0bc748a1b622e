#pragma once
// Process-wide objects that exist from the moment the library is loaded until it is unloaded.

#include "core/sys/threads/CriticalSection.h"

namespace vx::tk::WindowsDrivers::IndirectDisplay {

// Guards the creation of the core's top object.
sys::CriticalSection& coreSingletonLock();
// Guards the creation of the desktop manager.
sys::CriticalSection& desktopManagerLock();

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
