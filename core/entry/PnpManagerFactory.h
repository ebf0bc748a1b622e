#pragma once
// The filtering Plug and Play event manager that the core creates at start and hands to the USB
// device brander. The core reaches it through its manager interface only.

#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <functional>
#include <memory>

namespace vx::tk::WindowsDrivers::IndirectDisplay {

using PnpManagerFactory = std::function<std::unique_ptr<sys::IPnPEventManager>()>;

// Installs what createFilteringPnpManager builds; null for none.
void setFilteringPnpManagerFactory(PnpManagerFactory factory);
// Null when this build of the core has no filtering manager.
std::unique_ptr<sys::IPnPEventManager> createFilteringPnpManager();

} // namespace vx::tk::WindowsDrivers::IndirectDisplay
