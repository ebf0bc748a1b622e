#pragma once
// A Plug and Play event manager that also takes filters in front of interface classes.

#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"
#include "core/sys/win32/pnpeventmanager/IPnPFilteredClient.h"

namespace vx::sys {

class IPnPFilteringEventManager : public IPnPEventManager {
public:
    // The filter stays owned by the caller and must be removed before it goes.
    virtual void addFilteredClient(IPnPFilteredClient* filter) = 0;
    virtual void removeFilteredClient(IPnPFilteredClient* filter) = 0;
};

} // namespace vx::sys
