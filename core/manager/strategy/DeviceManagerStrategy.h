#pragma once
// The decision logic of the device manager: it owns the Nazo manager and the components, hands
// every device to the component of its generation, tells the viewers which displays are
// available and to which client they belong, opens controls and passes power changes on.
// Everything runs on the device-manager thread; notifications from other threads are posted to
// that thread's command queue and handled there in posting order.

#include "core/manager/component/DeviceManagerComponent.h"
#include "core/manager/nazomanager/NazoManager.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/engines/MessageQueue.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vx::nazo {

// The components of the two generations; either may be absent from a core.
struct DeviceManagerComponents {
    std::unique_ptr<DeviceManagerComponent> firstGeneration;
    std::unique_ptr<DeviceManagerComponent> currentGeneration;
};

class DeviceManagerStrategy : public sys::EventTemplate<NazoAvailabilityEvent>::Source,
                              public sys::EventTemplate<DeviceNotificationEvent>::Handler,
                              public sys::EventTemplate<DeviceNotificationEvent>::Source,
                              public sys::EventTemplate<NazoNotificationEvent>::Handler,
                              public virtual sys::Logger::Logged {
public:
    // Message bytes sent to the core's message queue.
    static constexpr std::uint32_t DeviceArrivedMessage = 3;
    static constexpr std::uint32_t DeviceRemovedMessage = 2;

    using AvailabilitySource = sys::EventTemplate<NazoAvailabilityEvent>::Source;
    using DeviceSource = sys::EventTemplate<DeviceNotificationEvent>::Source;
    using DeviceHandler = sys::EventTemplate<DeviceNotificationEvent>::Handler;
    using NazoHandler = sys::EventTemplate<NazoNotificationEvent>::Handler;

    // Subscribes to the Nazo manager and every component, then starts the Nazo manager. The
    // writer and the message queue (may be null) outlive the strategy.
    DeviceManagerStrategy(std::uint32_t listMask, std::unique_ptr<NazoManager> nazoManager,
                          DeviceManagerComponents components,
                          sys::ICommandQueueWriter& commandQueue, sys::Sender* messages);
    // Raises no availability event. Every handler of its two sources must have left before.
    ~DeviceManagerStrategy() override;

    // The periodic pass: services the components and, while somebody listens for availability,
    // decides arrivals, removals and client changes.
    void tick();
    void updateDevices();
    std::vector<NazoId> listAvailableNazos();
    // Empty when the device cannot be described or its component cannot open it.
    std::shared_ptr<NazoControl> createNazoControl(const NazoId& id, bool persistent);
    void stopComponents();
    void startComponents();
    void monitorPowerOn();
    void monitorPowerOff();

    // Any thread: posted to the device-manager thread.
    void handle(const DeviceSource* source, const DeviceNotificationEvent& event) override;
    void handle(const sys::EventTemplate<NazoNotificationEvent>::Source* source,
                const NazoNotificationEvent& event) override;

    // Device-manager thread: the posted handling.
    void onDeviceNotification(const DeviceNotificationEvent& event);
    void onNazoNotification(const NazoNotificationEvent& event);

private:
    // The component that serves the device's generation; null when this core has none.
    DeviceManagerComponent* route(const AdapterInfo& device);
    std::vector<AdapterInfo> snapshot();
    void deviceArrived(const AdapterInfo& device);
    void deviceRemoved(const AdapterInfo& device);
    void nazoAdded(const NazoId& id, const AdapterInfo& device);
    void nazoRemoved(const NazoId& id, const AdapterInfo& device);
    void clientChanged(const AdapterInfo& known, const AdapterInfo& current);
    void raiseAvailability(const NazoAvailabilityEvent& event);
    void setKnownDevices(std::vector<AdapterInfo> devices);
    std::vector<AdapterInfo>::iterator findKnown(const std::string& name);
    std::shared_ptr<sys::Flag> takeRemovalFlag(const std::string& name);

    std::uint32_t listMask_;
    std::unique_ptr<NazoManager> nazoManager_;
    DeviceManagerComponents owned_;
    // The present components, first generation first.
    std::vector<DeviceManagerComponent*> components_;
    sys::ICommandQueueWriter& commandQueue_;
    sys::Sender* messages_;
    // Sorted by name.
    std::vector<AdapterInfo> knownDevices_;
    // In announcement order.
    std::vector<NazoId> availableNazos_;
    // Connections with a control opened since they arrived: only their component can tell when
    // they are released.
    std::set<std::string> openedConnections_;
    sys::CriticalSection removalFlagsLock_;
    std::map<std::string, std::shared_ptr<sys::Flag>> removalFlags_;
};

} // namespace vx::nazo
