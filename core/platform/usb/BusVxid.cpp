/*
 * Keeps the devices the host has announced and passes their arrival and removal on to the
 * registered clients. An arrival is built by the factory, listed, then told; a removal is told,
 * unlisted, and only then cut from the host. Devices and clients have a mutex each, and neither is
 * taken while the other is held, so the two cannot deadlock against each other.
 */
#include "core/platform/usb/BusVxid.h"

#include "core/platform/usb/DevicePaths.h"
#include "core/platform/usb/Results.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>

namespace vx::sys::usb {

BusVxid::BusVxid() : Logger::Logged("BusVxid") {}

BusVxid& BusVxid::instance() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static BusVxid bus;
    return bus;
}

std::vector<std::shared_ptr<Device>> BusVxid::getDevices() {
    std::lock_guard guard(lock_);
    // Copies the shared pointers, so a caller's devices stay alive after they have left the bus.
    return {devices_.begin(), devices_.end()};
}

std::int32_t BusVxid::deviceArrived(void* hostDevice, const _MUXCOREDDI_USB* hostTable,
                                    const DeviceFactory& factory) {
    // Declared outside the try block because the steps after it need the device; the factory runs
    // without the lock.
    std::shared_ptr<DeviceVxid> device;
    try {
        device = factory(hostDevice, hostTable);
    } catch (const _MUXCORE_STATUS status) {
        VX_LOG(Logger::Error) << "the host failed while the device was built: " << status;
        return status;
    } catch (...) {
        VX_LOG(Logger::Error) << "the device could not be built: " << describeCurrentException();
        return ResultFailed;
    }
    if (!device) {
        VX_LOG(Logger::Error) << "the device factory made no device";
        return ResultFailed;
    }
    {
        std::lock_guard guard(lock_);
        // Listed before the clients are told, so that a client looking the device up from
        // onArrival finds it.
        devices_.push_back(device);
    }
    const std::vector<IPnPEventClient*> clients = clientList();
    // Counts the clients whose onArrival returned. If the third of five throws, told is 2: the
    // first two hear of the removal, the third and the rest do not.
    std::size_t told = 0;
    try {
        const std::string path = device->devicePath();
        for (; told < clients.size(); ++told)
            clients[told]->onArrival(device->guid(), path);
        VX_LOG(Logger::Info) << "device " << device->connectionName() << " arrived";
        return 0;
    } catch (...) {
        VX_LOG(Logger::Error) << "a client failed on the arrival of " << device->connectionName()
                              << ": " << describeCurrentException();
    }
    tellRemoval({clients.begin(), clients.begin() + static_cast<std::ptrdiff_t>(told)}, *device);
    {
        std::lock_guard guard(lock_);
        devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
    }
    // Others may still hold the device through a shared pointer, so taking it off the list is not
    // enough to end its use of the host.
    device->invalidateHandle();
    return ResultFailed;
}

std::int32_t BusVxid::deviceRemoved(void* hostDevice) {
    std::vector<std::shared_ptr<DeviceVxid>> leaving;
    {
        std::lock_guard guard(lock_);
        for (const auto& device : devices_) {
            // One host device may stand behind several listed devices, so the search goes on after
            // a match. With no match the rest of the method does nothing.
            if (device->handle()->hostDevice() == hostDevice)
                leaving.push_back(device);
        }
    }
    const std::vector<IPnPEventClient*> clients = clientList();
    // Told while the devices are still listed and their handles intact, so clients can look them
    // up during onRemoval.
    for (const auto& device : leaving)
        tellRemoval(clients, *device);
    {
        std::lock_guard guard(lock_);
        for (const auto& device : leaving)
            devices_.erase(std::remove(devices_.begin(), devices_.end(), device), devices_.end());
    }
    for (const auto& device : leaving) {
        VX_LOG(Logger::Info) << "device " << device->connectionName() << " left";
        device->invalidateHandle();
    }
    return 0;
}

std::weak_ptr<DeviceVxid> BusVxid::findDevice(const std::string& connectionName) {
    std::lock_guard guard(lock_);
    for (const auto& device : devices_) {
        if (device->connectionName() == connectionName && device->interfaceNumber() == 0)
            return device;
    }
    return {};
}

std::weak_ptr<DeviceVxid> BusVxid::findDevice(const WeakIdentity& arrival) {
    std::lock_guard guard(lock_);
    for (const auto& device : devices_) {
        if (arrival.isOf(device))
            return device;
    }
    return {};
}

void* BusVxid::hostDeviceOf(const std::weak_ptr<DeviceVxid>& device) {
    // The strong pointer keeps the device alive through the search. Being alive does not prove it
    // is on the bus, hence the check of the list, which compares pointers and not names.
    const std::shared_ptr<DeviceVxid> held = device.lock();
    if (!held)
        return nullptr;
    std::lock_guard guard(lock_);
    if (std::find(devices_.begin(), devices_.end(), held) == devices_.end())
        return nullptr;
    return held->handle()->hostDevice();
}

void BusVxid::addClient(IPnPEventClient* client) {
    std::lock_guard guard(clientsLock_);
    clients_.push_back(client);
}

void BusVxid::removeClient(IPnPEventClient* client) {
    std::lock_guard guard(clientsLock_);
    // Takes away one entry only: a client added twice is called twice and must be removed twice.
    // An unknown client is ignored.
    const auto found = std::find(clients_.begin(), clients_.end(), client);
    if (found != clients_.end())
        clients_.erase(found);
}

std::vector<IPnPEventClient*> BusVxid::clientList() const {
    std::lock_guard guard(clientsLock_);
    // The copy lets callers loop without the lock; a client added during that loop does not hear
    // of the event under way.
    return clients_;
}

void BusVxid::tellRemoval(const std::vector<IPnPEventClient*>& clients, const DeviceVxid& device) {
    const std::string path = device.devicePath();
    for (IPnPEventClient* client : clients) {
        try {
            client->onRemoval(device.guid(), path);
        } catch (...) {
            VX_LOG(Logger::Error) << "a client failed on the removal of " << path << ": "
                                  << describeCurrentException();
        }
    }
}

} // namespace vx::sys::usb
