#pragma once
// The per-client gate of a manager: passes a client only the events it asked for.

#include "core/sys/logger/Logged.h"
#include "core/sys/object/Guid.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventClient.h"

#include <cstdint>
#include <string>

namespace vx::sys::win32 {

class PnPEventFilter : public IPnPEventHandler, public Logger::Logged {
public:
    PnPEventFilter(IPnPEventClient* client, const GUID& interfaceGuid, std::uint32_t events,
                   const std::string& loggerName);

    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) override;
    // The client's answer when it asked for removal queries, else true.
    bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) override;

protected:
    IPnPEventClient* client_;
    GUID interfaceGuid_;
    std::uint32_t events_;

private:
    // Whether the client asked for the event; logs the event of the path, or that it was not
    // asked for.
    bool askedFor(std::uint32_t event, const char* name, const std::string& devicePath);
};

} // namespace vx::sys::win32
