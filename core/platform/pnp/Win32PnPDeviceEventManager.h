#pragma once
// The device event manager over the platform's own calls, for a window or a service.

#include "core/platform/pnp/BasePnPDeviceManager.h"
#include "core/platform/pnp/PnPOsCalls.h"

#include <memory>

namespace vx::sys::win32 {

// The function objects over an OSCalls part, built before the manager base that borrows them.
struct PnPCallBindings {
    explicit PnPCallBindings(const OSCalls& calls);
    RegisterNotification boundRegisterNotification;
    OpenDevice boundOpenDevice;
};

class Win32PnPDeviceEventManager : public OSCalls,
                                   private PnPCallBindings,
                                   public BasePnPDeviceManager {
public:
    // Flags 0: the recipient is a window; 1: a service status handle.
    Win32PnPDeviceEventManager(void* recipient, std::uint32_t flags);

protected:
    Win32PnPDeviceEventManager(void* recipient, std::uint32_t flags, const std::string& loggerName);
};

// Notifications go to the service, whose host passes every device event its control handler
// receives to handleDeviceEvent.
class ServicePnPDeviceEventManager : public Win32PnPDeviceEventManager {
public:
    explicit ServicePnPDeviceEventManager(void* serviceStatusHandle);
};

// A service manager for a service status handle, else the window manager.
std::unique_ptr<IPnPEventManager> createDeviceEventManager(void* serviceStatusHandle);

} // namespace vx::sys::win32
