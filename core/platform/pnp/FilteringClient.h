#pragma once
// The filters of one interface class and the clients behind them, registered with the device
// event manager for every event of the class. Locks are taken in the order filters, clients,
// present devices, never a later one while taking an earlier one.

#include "core/platform/pnp/SingleUuidEventClient.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"
#include "core/sys/win32/pnpeventmanager/IPnPFilteredClient.h"

#include <map>
#include <string>
#include <vector>

namespace vx::sys::win32 {

class FilteringClient : public BasePnPEventClient, public Logger::Logged {
public:
    FilteringClient(const GUID& interfaceGuid, IPnPFilteredClient* filter);
    // Filters or clients left fail an assertion each.
    ~FilteringClient() override;

    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) override;
    bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) override;

    // Drops the present paths the filter rejects, without telling anyone, then appends it.
    void addFilter(IPnPFilteredClient* filter);
    void removeFilter(IPnPFilteredClient* filter);
    // Replays the present paths to a registration that asked for arrivals.
    void addPlainClient(SingleUuidEventClient* registration);
    void removePlainClient(SingleUuidEventClient* registration);
    bool inUse();

private:
    using FilterQuestion = bool (IPnPFilteredClient::*)(const GUID&, const std::string&);
    // Whether every filter lets the event of the path through; the first that holds it back is
    // logged with the event's name.
    bool filtersLetThrough(FilterQuestion question, const char* event, const GUID& interfaceGuid,
                           const std::string& devicePath);

    GUID interfaceGuid_;
    CriticalSection filtersLock_;
    std::vector<IPnPFilteredClient*> filters_;
    CriticalSection clientsLock_;
    std::map<SingleUuidEventClient*, std::uint32_t> clients_;
    CriticalSection presentLock_;
    std::vector<std::string> present_;
};

} // namespace vx::sys::win32
