#pragma once
// The device manager: the one object through which the core reaches every display device. Each
// call is packed into a command for the device-manager thread and waited for, so that only that
// thread touches the strategy, the media and the components. Callers are served one at a time.
// A call whose thread has ended fails at once with InternalError instead of waiting; a call
// from the device-manager thread itself (an availability handler) fails the same way, since it
// would wait for a command that only its own thread could carry out.

#include "core/manager/controller/DeviceManagerInterfaces.h"
#include "core/manager/controller/DeviceManagerThread.h"
#include "core/sys/libutils/event/Forwarder.h"
#include "core/sys/threads/CriticalSection.h"

#include <memory>

namespace vx::nazo {

class DeviceManager
    : public DeviceManagerEngine::Controller,
      public sys::DeriveAndForwardEvent<NazoLocator, NazoAvailabilityEvent>,
      public NazoControlFactory,
      public DevicePowerControl,
      public sys::DeriveAndForwardEvent<sys::EventTemplate<DeviceNotificationEvent>::Source,
                                        DeviceNotificationEvent> {
public:
    using LocatorSource = sys::EventTemplate<NazoAvailabilityEvent>::Source;
    // Every device notification the strategy handled, on the device-manager thread.
    using DeviceSource = sys::EventTemplate<DeviceNotificationEvent>::Source;

    // Starts the device-manager thread, which builds its strategy from the factory.
    explicit DeviceManager(std::unique_ptr<DeviceManagerStrategyFactory> factory);
    // Stops the thread and waits a bounded time for it. Every handler of the locator and of the
    // device notifications must have left before.
    ~DeviceManager() override;

    std::vector<std::string> availableDevices() override;
    std::shared_ptr<NazoControl> create(const NazoId& id, bool persistent) override;
    void suspend() override;
    void resume() override;
    void monitorPowerOn() override;
    void monitorPowerOff() override;

private:
    DeviceManagerThread& thread();
    // Runs the command on the thread and returns once it has been carried out.
    void call(deviceManager::Command& command);
    void callAndRaise(std::int32_t kind);

    sys::CriticalSection lock_;
};

// Takes the factory; throws what the construction throws.
std::unique_ptr<DeviceManager>
createDeviceManager(std::unique_ptr<DeviceManagerStrategyFactory> factory);

} // namespace vx::nazo
