#pragma once
// The device-manager thread: the one thread that owns the strategy, the Nazo manager and the
// components. It carries out the commands of the device manager's callers, runs the calls
// posted to its command queue "DeviceManager" and ticks the strategy at most once a second. A
// failure of one command, call or tick is logged (and returned in the command) and the thread
// goes on; only a failure to build the strategy ends it, which its callers then learn at once.

#include "core/manager/controller/DeviceManagerCommand.h"
#include "core/manager/strategy/DeviceManagerStrategyFactory.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/engines/ThreadEngine.h"

#include <memory>

namespace vx::nazo {

using DeviceManagerEngine =
    sys::ThreadEngine<deviceManager::Command*, NazoAvailabilityEvent, deviceManager::State, 10>;

class DeviceManagerThread : public DeviceManagerEngine::Engine,
                            public sys::EventTemplate<NazoAvailabilityEvent>::Handler,
                            public sys::EventTemplate<DeviceNotificationEvent>::Handler,
                            public sys::EventTemplate<DeviceNotificationEvent>::Source {
public:
    // How often the strategy ticks at most.
    static constexpr std::int64_t TickPeriodMs = 1000;

    using AvailabilitySource = sys::EventTemplate<NazoAvailabilityEvent>::Source;
    using DeviceSource = sys::EventTemplate<DeviceNotificationEvent>::Source;

    explicit DeviceManagerThread(std::unique_ptr<DeviceManagerStrategyFactory> factory);
    // Joined before; every handler of its sources must have left.
    ~DeviceManagerThread() override;

    // True on the device-manager thread itself.
    bool isCurrentThread() const;
    // The stop record lives as long as the thread object, which an abandoned thread keeps.
    deviceManager::Command* stopCommand() { return &stopCommand_; }

    // The strategy's events, passed on unchanged on this thread's sources.
    void handle(const AvailabilitySource* source, const NazoAvailabilityEvent& event) override;
    void handle(const DeviceSource* source, const DeviceNotificationEvent& event) override;

protected:
    void run() override;

private:
    void serviceLoop();
    void executeCommands();
    void execute(deviceManager::Command& command);
    void runQueuedCalls();
    void guardedTick();
    void changeState(deviceManager::State state);

    deviceManager::Command stopCommand_;
    std::unique_ptr<sys::CommandQueue> commandQueue_;
    std::unique_ptr<DeviceManagerStrategyFactory> factory_;
    std::unique_ptr<DeviceManagerStrategy> strategy_;
};

} // namespace vx::nazo
