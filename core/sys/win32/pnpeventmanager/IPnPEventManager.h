#pragma once
// The delivering side of Plug and Play events.

#include "core/sys/logger/Logged.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventClient.h"

#include <cstdint>

namespace vx::sys {

class IPnPEventManager : public virtual Logger::Logged {
public:
    // From now on delivers the client's events; the client stays owned by the caller.
    virtual void addClient(IPnPEventClient* client) = 0;
    // Stops delivering to the client.
    virtual void removeClient(IPnPEventClient* client) = 0;
    // Feeds one device-change notification of the platform (event type and data block) into the
    // manager; managers that learn of devices otherwise answer true and ignore it.
    virtual bool handleDeviceEvent(std::uint32_t eventType, void* eventData) = 0;
};

} // namespace vx::sys
