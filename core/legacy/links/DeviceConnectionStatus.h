#pragma once
// Which first-generation USB adapters Plug and Play reports attached, by connection name, and
// the hold-off of a removal until the device manager has let the device go. Arrivals, removals
// and removal queries arrive on the Plug and Play thread; the queries of the USB type come from
// the device manager's thread. The status lock guards both tables and is never held while an
// event is raised or a callback runs.

#include "core/legacy/links/LinkConnectionType.h"
#include "core/platform/usb/Bus.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"
#include "core/sys/win32/pnpeventmanager/BasePnPEventClient.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <map>
#include <memory>
#include <string>

namespace vx::nazo {

class DeviceConnectionStatusImpl : public sys::BasePnPEventClient,
                                   public DeviceNotificationSource,
                                   public virtual sys::Logger::Logged {
public:
    // Subscribes the handler to this object's events.
    DeviceConnectionStatusImpl(DeviceNotificationHandler* handler,
                               std::shared_ptr<sys::usb::Bus> bus);
    ~DeviceConnectionStatusImpl() override;

    void onArrival(const sys::GUID& interfaceGuid, const std::string& devicePath) override;
    void onRemoval(const sys::GUID& interfaceGuid, const std::string& devicePath) override;
    // Announces the removal, calls the device's removal callback and waits up to 15 s for the
    // device to be released; always allows the removal. The device stays attached until its
    // removal arrives: when the removal is vetoed it is listed again. A removal after a query is
    // announced again only when the device was taken up anew in between.
    bool onQueryRemove(const sys::GUID& interfaceGuid, const std::string& devicePath) override;

    // Registers with the process's Plug and Play event manager, when there is one.
    void startTracking();
    bool isTracking() const { return manager_ != nullptr; }
    // True for every name while not tracking.
    bool isConnected(const std::string& name);
    // Keeps the first callback of a name.
    void watchRemoval(const std::string& name, RemovalCallback callback);
    void forgetRemoval(const std::string& name);

    static constexpr std::uint32_t releaseWaitMicroseconds = 15000000;

private:
    void removal(const std::string& devicePath, bool query, const std::shared_ptr<sys::Flag>& flag);
    bool waitForRelease(const std::shared_ptr<sys::Flag>& flag);

    DeviceNotificationHandler* handler_;
    std::shared_ptr<sys::usb::Bus> bus_;
    std::shared_ptr<sys::IPnPEventManager> manager_;
    sys::CriticalSection lock_;
    struct Attached {
        std::string name;
        // The removal was announced at a query; the device stays listed until it really goes,
        // so that a removal another party vetoes leaves it usable.
        bool announced = false;
    };
    std::map<std::string, Attached> attached_;
    std::map<std::string, RemovalCallback> callbacks_;
};

} // namespace vx::nazo
