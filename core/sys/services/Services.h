#pragma once
// The process-wide services that the core's start-up creates and registers.

#include "core/sys/object/Identity.h"
#include "core/sys/power/PowerChangeNotifierHub.h"
#include "core/sys/services/ServiceProvider.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <functional>
#include <memory>

namespace vx::sys {

// The registration of the process's Plug and Play event manager; lives as long as the library.
ServiceProvider<IPnPEventManager>& pnpEventManagerProvider();

std::unique_ptr<PowerChangeNotifierHub> createPowerChangeNotifierHub();

// The USB device brander made for a Plug and Play event manager, as an owned object that its
// owner destroys before the manager.
using UsbDeviceBranderFactory = std::function<std::unique_ptr<Identity>(IPnPEventManager&)>;
// Installs the factory that createUsbDeviceBrander uses; null for none.
void setUsbDeviceBranderFactory(UsbDeviceBranderFactory factory);
// The brander from the installed factory, or null when no factory is installed.
std::unique_ptr<Identity> createUsbDeviceBrander(IPnPEventManager& manager);

} // namespace vx::sys
