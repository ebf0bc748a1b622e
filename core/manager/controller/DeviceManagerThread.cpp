/*
 * Runs the device manager's loop: run() builds the strategy, subscribes to its events and hands
 * over to serviceLoop(), which waits on the command ring and the posted calls together. A caller
 * puts a pointer to its record in the ring and waits until executeCommands() has filled the record
 * in and removed it. The state normally goes from Initializing through Running and Stopping to
 * Stopped, and scope guards set the last two also when an exception ends the loop. The strategy is
 * used without a lock, because only this thread calls it until the destructor.
 */
#include "core/manager/controller/DeviceManagerThread.h"

#include "core/sys/threads/WaitableSet.h"
#include "core/sys/time/StopWatchClock.h"

#include <functional>
#include <stdexcept>

namespace vx::nazo {

namespace deviceManager {
std::string stateName(State state) {
    switch (state) {
    case Initializing:
        return "Initializing";
    case Running:
        return "Running";
    case Stopping:
        return "Stopping";
    case Stopped:
        return "Stopped";
    }
    return std::to_string(static_cast<std::uint32_t>(state));
}
} // namespace deviceManager

namespace {
// Each thread has its own copy, null until run() sets it, so isCurrentThread() needs no lock.
thread_local const DeviceManagerThread* currentDeviceManagerThread = nullptr;

// Sets a state when the scope is left, also by an exception.
class DeviceManagerStateGuard {
public:
    explicit DeviceManagerStateGuard(std::function<void()> leave) : leave_(std::move(leave)) {}
    ~DeviceManagerStateGuard() { leave_(); }
    DeviceManagerStateGuard(const DeviceManagerStateGuard&) = delete;
    DeviceManagerStateGuard& operator=(const DeviceManagerStateGuard&) = delete;

private:
    std::function<void()> leave_;
};
} // namespace

DeviceManagerThread::DeviceManagerThread(std::unique_ptr<DeviceManagerStrategyFactory> factory)
    : sys::Logger::Logged("DeviceManager"),
      commandQueue_(sys::CommandQueue::create("DeviceManager")), factory_(std::move(factory)) {}

DeviceManagerThread::~DeviceManagerThread() {
    // The strategy goes first: it was given the queue's writer when it was built, so the queue
    // must outlive it.
    strategy_.reset();
    factory_.reset();
    commandQueue_.reset();
}

bool DeviceManagerThread::isCurrentThread() const {
    return currentDeviceManagerThread == this;
}

// Subscribers register with this object rather than with the strategy, which exists only once
// run() has built it.
void DeviceManagerThread::handle(const AvailabilitySource*, const NazoAvailabilityEvent& event) {
    AvailabilitySource::notify(event);
}

void DeviceManagerThread::handle(const DeviceSource*, const DeviceNotificationEvent& event) {
    DeviceSource::notify(event);
}

void DeviceManagerThread::changeState(deviceManager::State state) {
    if (state != getState())
        VX_LOG(sys::Logger::Verbose) << "state " << deviceManager::stateName(getState()) << " -> "
                                     << deviceManager::stateName(state);
    // Set even when unchanged; only the log line is skipped, as when a Stop command has set
    // Stopping and the guard in serviceLoop() sets it again.
    setState(state);
}

void DeviceManagerThread::run() {
    currentDeviceManagerThread = this;
    changeState(deviceManager::Initializing);
    // Placed ahead of the steps that can fail, so a missing factory or a failed build still leaves
    // the state at Stopped.
    DeviceManagerStateGuard stopped([this] { changeState(deviceManager::Stopped); });
    if (!factory_)
        throw sys::InternalError("Null pointer: no strategy factory", 0);
    std::unique_ptr<DeviceManagerStrategy> strategy = factory_->create(*commandQueue_->getWriter());
    strategy_ = std::move(strategy);
    strategy_->AvailabilitySource::addHandler(this);
    strategy_->DeviceSource::addHandler(this);
    try {
        serviceLoop();
    } catch (...) {
        strategy_->DeviceSource::removeHandler(this);
        strategy_->AvailabilitySource::removeHandler(this);
        throw;
    }
    strategy_->DeviceSource::removeHandler(this);
    // The calls still queued run while the strategy exists and its availability events are passed
    // on; device notifications are already cut off above.
    commandQueue_->close();
    runQueuedCalls();
    strategy_->AvailabilitySource::removeHandler(this);
}

void DeviceManagerThread::serviceLoop() {
    changeState(deviceManager::Running);
    DeviceManagerStateGuard stopping([this] { changeState(deviceManager::Stopping); });
    const sys::StopWatchClock& clock = sys::StopWatchClock::instance();
    std::int64_t start = clock.now();
    sys::WaitableSet waitables;
    // The order of these two adds fixes the case numbers below: 0 is the ring, 1 the posted calls.
    waitables.add(ring().getNotEmptyWaitable());
    waitables.add(commandQueue_->getWaitable());
    while (getState() != deviceManager::Stopping) {
        // With 250 ms gone since the last tick, 750 ms remain and the wait gets 750000
        // microseconds. Once the period is over the wait only polls, so pending work still goes
        // ahead of a late tick.
        const std::int64_t elapsed = (clock.now() - start) * 1000 / clock.ticksPerSecond();
        const std::int64_t remaining = elapsed >= TickPeriodMs ? 0 : TickPeriodMs - elapsed;
        switch (waitables.waitForAny(static_cast<std::uint32_t>(remaining * 1000))) {
        case sys::WaitableSet::None:
            guardedTick();
            // The period counts from the end of the tick, failed or not, so a slow tick is not
            // followed by catch-up ticks.
            start = clock.now();
            break;
        case 0:
            executeCommands();
            break;
        case 1:
            runQueuedCalls();
            break;
        default:
            break;
        }
    }
}

void DeviceManagerThread::guardedTick() {
    try {
        strategy_->tick();
    } catch (...) {
        VX_LOG(sys::Logger::Error) << "tick failed: " << sys::describeCurrentException();
    }
}

void DeviceManagerThread::runQueuedCalls() {
    while (true) {
        try {
            if (!commandQueue_->runOne())
                return;
        } catch (...) {
            VX_LOG(sys::Logger::Error)
                << "a posted call failed: " << sys::describeCurrentException();
        }
    }
}

void DeviceManagerThread::executeCommands() {
    // Runs until the ring is empty, so commands queued behind a Stop are still answered before
    // serviceLoop() looks at the state.
    while (!ring().isEmpty()) {
        deviceManager::Command& command = *ring().getFirst();
        command.error.reset();
        try {
            execute(command);
        } catch (const sys::Exception& error) {
            VX_LOG(sys::Logger::Error)
                << "command " << command.kind << " failed: " << sys::describeCurrentException();
            command.error = error.clone();
        } catch (const std::runtime_error&) {
            VX_LOG(sys::Logger::Error)
                << "command " << command.kind << " failed: " << sys::describeCurrentException();
            // A control that could not be made is reported here as an empty pointer, not as an
            // error; the other kinds report code 1.
            if (command.kind == deviceManager::Command::CreateControl)
                command.control.reset();
            else
                command.error = std::make_unique<sys::ErrorCodeException>(1);
        } catch (...) {
            VX_LOG(sys::Logger::Error)
                << "command " << command.kind << " failed: " << sys::describeCurrentException();
            command.error = std::make_unique<sys::ErrorCodeException>(1);
        }
        // Lets the caller go: the record is not touched afterwards.
        ring().Remove();
    }
}

void DeviceManagerThread::execute(deviceManager::Command& command) {
    using deviceManager::Command;
    switch (command.kind) {
    case Command::Stop:
        VX_LOG(sys::Logger::Verbose) << "stop";
        changeState(deviceManager::Stopping);
        break;
    case Command::Suspend:
        VX_LOG(sys::Logger::Info) << "suspend";
        strategy_->stopComponents();
        break;
    case Command::Resume:
        VX_LOG(sys::Logger::Info) << "resume";
        strategy_->startComponents();
        break;
    case Command::ListAvailable: {
        // Fetched before the caller's list is cleared, so a failure here leaves that list as it
        // was.
        const std::vector<NazoId> ids = strategy_->listAvailableNazos();
        if (command.availableIds != nullptr) {
            command.availableIds->clear();
            for (const NazoId& id : ids)
                command.availableIds->push_back(id.toString());
        }
        break;
    }
    case Command::CreateControl:
        if (command.nazoId != nullptr) {
            const NazoId id = *command.nazoId;
            command.control = strategy_->createNazoControl(id, command.persistent);
        }
        break;
    case Command::MonitorPowerOn:
        VX_LOG(sys::Logger::Info) << "monitor power on";
        strategy_->monitorPowerOn();
        break;
    case Command::MonitorPowerOff:
        VX_LOG(sys::Logger::Info) << "monitor power off";
        strategy_->monitorPowerOff();
        break;
    default:
        break;
    }
}

} // namespace vx::nazo
