/*
 * Turns each public call into a command on the caller's stack, hands it to the device-manager
 * thread and waits until it has been carried out. Results and errors come back inside the command:
 * most calls raise the error again on the caller's thread, while create logs it and returns what
 * control there is. In the other direction, the thread's availability and device events are
 * forwarded to this object's own handlers.
 */
#include "core/manager/controller/DeviceManager.h"

namespace vx::nazo {

using AvailabilityHandler = sys::EventTemplate<NazoAvailabilityEvent>::Handler;
using DeviceHandler = sys::EventTemplate<DeviceNotificationEvent>::Handler;

DeviceManager::DeviceManager(std::unique_ptr<DeviceManagerStrategyFactory> factory)
    : sys::Logger::Logged("DeviceManager"),
      DeviceManagerEngine::Controller(std::make_unique<DeviceManagerThread>(std::move(factory))) {
    // Both the thread and this object deal in two event types, so the qualified name and the cast
    // pick the matching pair.
    thread().DeviceManagerThread::AvailabilitySource::addHandler(
        static_cast<AvailabilityHandler*>(this));
    thread().DeviceManagerThread::DeviceSource::addHandler(static_cast<DeviceHandler*>(this));
}

DeviceManager::~DeviceManager() {
    // Unsubscribes from both sources before the engine stops, so that no event is forwarded into
    // an object being torn down.
    thread().DeviceManagerThread::DeviceSource::removeHandler(static_cast<DeviceHandler*>(this));
    thread().DeviceManagerThread::AvailabilitySource::removeHandler(
        static_cast<AvailabilityHandler*>(this));
    stopEngine(thread().stopCommand());
}

DeviceManagerThread& DeviceManager::thread() {
    // The cast holds because the constructor gives the controller a DeviceManagerThread as its
    // engine.
    return static_cast<DeviceManagerThread&>(engine());
}

void DeviceManager::call(deviceManager::Command& command) {
    // Checked before taking the lock: with another caller holding it, the device-manager thread
    // would block here while that caller waits for it.
    if (thread().isCurrentThread())
        throw sys::InternalError(
            "The device manager was called on its own thread, which cannot wait for itself", 0);
    sys::ScopedLock lock(lock_);
    sendCommand(&command, sys::WaitForever, DeviceManagerEngine::DefaultSlice);
    // The command lives on the caller's stack, so returning earlier would leave the thread with a
    // dangling pointer. Under the lock no other caller's command is queued, so an empty queue
    // means this one is done.
    waitControlFifoEmpty(sys::WaitForever, DeviceManagerEngine::DefaultSlice);
}

void DeviceManager::callAndRaise(std::int32_t kind) {
    deviceManager::Command command;
    command.kind = kind;
    call(command);
    if (command.error)
        command.error->raise();
}

std::vector<std::string> DeviceManager::availableDevices() {
    std::vector<std::string> ids;
    deviceManager::Command command;
    command.kind = deviceManager::Command::ListAvailable;
    command.availableIds = &ids;
    call(command);
    if (command.error)
        command.error->raise();
    return ids;
}

std::shared_ptr<NazoControl> DeviceManager::create(const NazoId& id, bool persistent) {
    deviceManager::Command command;
    command.kind = deviceManager::Command::CreateControl;
    // Borrowed, not copied; the caller's id stays valid because call waits.
    command.nazoId = &id;
    command.persistent = persistent;
    try {
        call(command);
    } catch (const sys::Exception&) {
        VX_LOG(sys::Logger::Error)
            << "no control for " << id << ": " << sys::describeCurrentException();
        return nullptr;
    }
    // Logged but not raised, so the caller has to test the returned pointer.
    if (command.error)
        VX_LOG(sys::Logger::Warn) << "opening " << id << " failed on the device-manager thread";
    return std::move(command.control);
}

void DeviceManager::suspend() {
    callAndRaise(deviceManager::Command::Suspend);
}

void DeviceManager::resume() {
    callAndRaise(deviceManager::Command::Resume);
}

void DeviceManager::monitorPowerOn() {
    callAndRaise(deviceManager::Command::MonitorPowerOn);
}

void DeviceManager::monitorPowerOff() {
    callAndRaise(deviceManager::Command::MonitorPowerOff);
}

std::unique_ptr<DeviceManager>
createDeviceManager(std::unique_ptr<DeviceManagerStrategyFactory> factory) {
    return std::make_unique<DeviceManager>(std::move(factory));
}

} // namespace vx::nazo
