#pragma once
// The device event manager over injected platform calls: one interface handler per class its
// clients name, and the dispatch of each device-change notification. Registration and the whole
// dispatch of one notification run under one lock; the client calls run under it too.

#include "core/platform/devinfo/GuidFunctions.h"
#include "core/platform/pnp/PnPInterfaceGuidEventHandler.h"
#include "core/platform/pnp/PnPOsCalls.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <map>
#include <memory>

namespace vx::sys::win32 {

class BasePnPDeviceManager : public IPnPEventManager {
public:
    // The calls are borrowed and must outlive the manager.
    BasePnPDeviceManager(const RegisterNotification& registerNotification,
                         const OpenDevice& openDevice);
    ~BasePnPDeviceManager() override;

    void addClient(IPnPEventClient* client) override;
    void removeClient(IPnPEventClient* client) override;
    // Arrivals and removals of device interfaces go to the class's clients; a removal query of
    // an opened device asks every client of its class and answers false when one refuses. Every
    // other event, and any block that does not fit the event, answers true.
    bool handleDeviceEvent(std::uint32_t eventType, void* eventData) override;

private:
    const RegisterNotification& registerNotification_;
    const OpenDevice& openDevice_;
    CriticalSection lock_;
    std::map<GUID, std::unique_ptr<PnPInterfaceGuidEventHandler>, GuidLess> handlers_;
};

} // namespace vx::sys::win32
