#pragma once
// All clients of one interface class, behind the one device-interface notification of the
// class. It exists while at least one client is registered for the class.

#include "core/platform/pnp/PnPEventHandler.h"
#include "core/platform/pnp/PnPOsCalls.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/object/Guid.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventClient.h"

#include <map>
#include <memory>

namespace vx::sys::win32 {

class PnPInterfaceGuidEventHandler : public IPnPEventHandler, public Logger::Logged {
public:
    PnPInterfaceGuidEventHandler(const GUID& interfaceGuid,
                                 const RegisterNotification& registerNotification,
                                 const OpenDevice& openDevice);
    ~PnPInterfaceGuidEventHandler() override;

    void onArrival(const GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const GUID& interfaceGuid, const std::string& devicePath) override;
    // Asks every client; one refusal refuses.
    bool onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) override;
    // The removal query of the device that one of the clients holds by this handle; true when
    // none holds it.
    bool queryRemoveByHandle(const GUID& interfaceGuid, os::Handle device);

    // Replays the present devices of the class to the client when it asked for arrivals.
    void addClient(IPnPEventClient* client, std::uint32_t events);
    void removeClient(IPnPEventClient* client);
    bool hasClients() const { return !clients_.empty(); }

private:
    NotificationRegistration registration_;
    const RegisterNotification& registerNotification_;
    const OpenDevice& openDevice_;
    GUID interfaceGuid_;
    std::map<IPnPEventClient*, std::unique_ptr<PnPEventHandler>> clients_;
};

} // namespace vx::sys::win32
