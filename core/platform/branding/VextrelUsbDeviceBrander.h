#pragma once
// Names the functions of every attached adapter in the system's device list. A Plug and Play
// client for arrivals only; the replay at registration brands the adapters present at start-up
// on the constructing thread, later arrivals come on the manager's thread. Its lock is held for
// a whole branding pass, so passes never overlap.

#include "core/platform/branding/BrandingInterfaces.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <memory>
#include <string>
#include <vector>

namespace vx::tk::branding {

class VextrelUsbDeviceBrander : public sys::BasePnPEventClient, public sys::Logger::Logged {
public:
    // Brands through the engine; registers with the manager (borrowed, outlives the brander).
    VextrelUsbDeviceBrander(sys::IPnPEventManager& manager,
                            std::unique_ptr<IBrandingEngine> engine);
    // The engine the option "DisableUsbDisplayAdapterBranding" of the group "Core" chooses.
    VextrelUsbDeviceBrander(sys::IPnPEventManager& manager, sys::usb::Bus* bus);
    ~VextrelUsbDeviceBrander() override;

    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;

private:
    void addEntries();

    sys::IPnPEventManager& manager_;
    std::unique_ptr<IBrandingEngine> engine_;
    sys::CriticalSection lock_;
    std::vector<std::string> pending_;
};

// The engine for the option's value: a null engine when branding is disabled.
std::unique_ptr<IBrandingEngine> createBrandingEngine(sys::usb::Bus* bus,
                                                      const sys::Logger::Logged& log);

// Makes the service registry's brander factory build this brander over the bus (borrowed; it
// must outlive every brander, and may be null).
void installUsbDeviceBranderFactory(sys::usb::Bus* bus);

} // namespace vx::tk::branding
