#pragma once
// The process's USB bus: the devices the host has announced, and the Plug and Play event manager
// whose clients hear of them arriving and leaving. The device list is changed under the bus's
// lock; clients are called without any lock held, so they may call back into the bus.

#include "core/platform/usb/Bus.h"
#include "core/platform/usb/DeviceVxid.h"
#include "core/platform/usb/HostInterface.h"
#include "core/sys/object/WeakIdentity.h"
#include "core/sys/win32/pnpeventmanager/IPnPEventManager.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::sys::usb {

class BusVxid : public Bus, public IPnPEventManager {
public:
    using DeviceFactory =
        std::function<std::shared_ptr<DeviceVxid>(void* hostDevice, const _MUXCOREDDI_USB*)>;

    BusVxid();

    // The process's bus, made on first use and kept until the process ends.
    static BusVxid& instance();

    std::vector<std::shared_ptr<Device>> getDevices() override;
    std::string getName() override { return {}; }

    // 0 when the device was added and every client told; the host's negative status when
    // building the device failed; -1 for any other failure. A failure leaves no device on the
    // bus: when a client throws, the clients told before hear of the removal again.
    std::int32_t deviceArrived(void* hostDevice, const _MUXCOREDDI_USB* hostTable,
                               const DeviceFactory& factory);
    // Tells the clients of every device of the host device, then takes them off the bus and
    // cuts their handles from the host. Always 0.
    std::int32_t deviceRemoved(void* hostDevice);
    // The device with that connection name whose first interface is 0; empty when none is on
    // the bus. An adapter plugged in again comes back under the same name as another device.
    std::weak_ptr<DeviceVxid> findDevice(const std::string& connectionName);
    // The device of that arrival while it is on the bus; empty once it has left, even when a
    // device of the same name has arrived since.
    std::weak_ptr<DeviceVxid> findDevice(const WeakIdentity& arrival);
    // The host device of that device while it is on the bus; null once it has left, even when
    // a device of the same name has arrived since.
    void* hostDeviceOf(const std::weak_ptr<DeviceVxid>& device);

    void addClient(IPnPEventClient* client) override;
    void removeClient(IPnPEventClient* client) override;
    bool handleDeviceEvent(std::uint32_t, void*) override { return true; }

private:
    std::vector<IPnPEventClient*> clientList() const;
    // Tells the clients of the removal; a client that throws is logged and the others are told.
    void tellRemoval(const std::vector<IPnPEventClient*>& clients, const DeviceVxid& device);

    mutable std::mutex lock_;
    std::vector<std::shared_ptr<DeviceVxid>> devices_;
    mutable std::mutex clientsLock_;
    std::vector<IPnPEventClient*> clients_;
};

} // namespace vx::sys::usb
