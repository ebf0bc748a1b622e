#pragma once
// The Plug and Play event manager the driver core creates at start-up: it owns one device event
// manager and can place filters in front of interface classes. A client's registration for a
// class goes to the class's filtering client when one exists at the time of addClient, else
// straight to the device event manager (and stays there, unfiltered).

#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/pnp/FilteringClient.h"
#include "core/platform/pnp/SingleUuidEventClient.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/win32/pnpeventmanager/IPnPFilteringEventManager.h"

#include <list>
#include <map>
#include <memory>

namespace vx::sys::win32 {

class Win32PnPFilteringEventManager : public IPnPFilteringEventManager {
public:
    // A null manager is refused with an assertion failure.
    explicit Win32PnPFilteringEventManager(std::unique_ptr<IPnPEventManager> manager);
    ~Win32PnPFilteringEventManager() override;

    // Over the device event manager for the service status handle (the window one for null).
    static std::unique_ptr<Win32PnPFilteringEventManager> create(void* serviceStatusHandle);

    void addClient(IPnPEventClient* client) override;
    void removeClient(IPnPEventClient* client) override;
    bool handleDeviceEvent(std::uint32_t eventType, void* eventData) override;
    void addFilteredClient(IPnPFilteredClient* filter) override;
    void removeFilteredClient(IPnPFilteredClient* filter) override;

private:
    std::unique_ptr<IPnPEventManager> manager_;
    CriticalSection mapLock_;
    std::map<GUID, std::unique_ptr<FilteringClient>, GuidLess> filtering_;
    CriticalSection registrationsLock_;
    std::list<std::unique_ptr<SingleUuidEventClient>> registrations_;
};

} // namespace vx::sys::win32
