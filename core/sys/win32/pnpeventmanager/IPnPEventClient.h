#pragma once
// A Plug and Play client: the interface classes it cares about and the events it wants of each.

#include "core/sys/win32/pnpeventmanager/IPnPEventHandler.h"

#include <cstdint>
#include <vector>

namespace vx::sys {

// The events of PnPInterfaceEntry::events.
enum PnPEvent : std::uint32_t {
    PnPArrival = 1,
    PnPRemoval = 2,
    PnPQueryRemove = 4,
    PnPAllEvents = 7,
};

struct PnPInterfaceEntry {
    GUID interfaceGuid;
    std::uint32_t events;
};

class IPnPEventClient : public IPnPEventHandler {
public:
    // The client's entries in its own order, each class at most once. A manager reads them when
    // the client is added and again when it is removed, so they must not change in between. Any
    // thread that adds or removes the client may call it.
    virtual std::vector<PnPInterfaceEntry> interfaceGuids() const = 0;
};

} // namespace vx::sys
