#pragma once
// What the device manager needs of the component that looks after the adapters of one
// generation (the current-generation component, and the first-generation and network one).
// The device-manager thread calls every operation; a component hands work that arrives on other
// threads back to that thread through the command-queue writer its factory was given. Exceptions
// reach the device-manager thread, which returns them to the caller of the command at hand.
//
// The power operations follow the device manager's power commands: stop on Suspend, start on
// Resume, keepDevicesAwake on MonitorPowerOn (devices may not idle, and suspended ones are built
// again), letDevicesIdle on MonitorPowerOff. After every periodic pass the device manager calls
// updateDeviceIdle; after a connection notification that asked for it, recreateSuspendedDevices.

#include "core/manager/nazo/AdapterInfo.h"
#include "core/manager/nazo/DeviceEvents.h"
#include "core/manager/nazo/NazoControlRef.h"
#include "core/manager/nazo/NazoId.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <memory>
#include <string>

namespace vx::nazo {

class NazoManager;

class DeviceManagerComponent : public sys::EventTemplate<NazoNotificationEvent>::Source,
                               public sys::EventTemplate<DeviceNotificationEvent>::Source {
public:
    ~DeviceManagerComponent() override = default;

    virtual void stop() = 0;
    virtual void start() = 0;
    virtual void keepDevicesAwake() = 0;
    virtual void letDevicesIdle() = 0;
    // Empty when the connection is unknown or cannot be opened.
    virtual std::shared_ptr<NazoControl>
    openDevice(const NazoId& id, const AdapterInfo& adapterInfo, bool persistent) = 0;
    virtual void onDeviceArrival(const std::string& connectionName) = 0;
    virtual void onDeviceRemoval(const std::string& connectionName) = 0;
    virtual void service() = 0;
    virtual void updateDeviceIdle() = 0;
    virtual void recreateSuspendedDevices() = 0;
};

class DeviceManagerComponentFactory {
public:
    virtual ~DeviceManagerComponentFactory() = default;
    // Both arguments outlive the component; the writer posts to the device-manager thread.
    virtual std::unique_ptr<DeviceManagerComponent>
    create(NazoManager& nazoManager, sys::ICommandQueueWriter& commandQueue) = 0;
};

} // namespace vx::nazo
