#pragma once
// The filtering Plug and Play event manager that the core creates at start and hands to the USB
// device brander. The core reaches it through its manager interface only.

#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <memory>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

// Null when this build of the core has no filtering manager.
std::unique_ptr<sys::IPnPEventManager> createFilteringPnpManager();

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
