/*
 * Turns Plug and Play callbacks into arrival and removal events for the handler, and remembers
 * which device path belongs to which connection name. onArrival fills the table that isConnected
 * searches; onRemoval and onQueryRemove both go through removal, which settles under the lock what
 * is to be called and calls it after letting go. For a query, a flag travels with the event and
 * the Plug and Play thread waits on it. Without a manager from startTracking, every name counts as
 * connected.
 */
#include "core/legacy/links/DeviceConnectionStatus.h"

#include "core/platform/usb/DeviceInterfaceGuid.h"
#include "core/platform/usb/DevicePaths.h"
#include "core/sys/services/Services.h"

#include <algorithm>
#include <cctype>

namespace vx::nazo {

namespace {

// Lower case makes spellings of one path that differ only in case meet in one entry. The unsigned
// char parameter matters, as tolower is undefined for negative values.
std::string statusPathKey(const std::string& path) {
    std::string key = path;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
}

} // namespace

DeviceConnectionStatusImpl::DeviceConnectionStatusImpl(DeviceNotificationHandler* handler,
                                                       std::shared_ptr<sys::usb::Bus> bus)
    : Logged("DeviceConnectionStatusImpl"), handler_(handler), bus_(std::move(bus)) {
    if (handler_ != nullptr)
        handler_->subscribe(this);
}

DeviceConnectionStatusImpl::~DeviceConnectionStatusImpl() {
    // New callbacks are cut off at the manager before the handler and the tables go.
    if (manager_)
        manager_->removeClient(this);
    if (handler_ != nullptr)
        handler_->unsubscribe(this);
    {
        sys::ScopedLock guard(lock_);
        callbacks_.clear();
        attached_.clear();
    }
    manager_.reset();
}

void DeviceConnectionStatusImpl::startTracking() {
    // A repeated call does nothing once a manager was found; after a failed attempt it tries
    // again.
    if (manager_)
        return;
    manager_ = sys::pnpEventManagerProvider().getService();
    if (!manager_) {
        VX_LOG(sys::Logger::Info) << "no Plug and Play event manager; devices are probed";
        return;
    }
    // The default interface is added only when none is entered yet, and before the client
    // registers.
    if (entries_.empty())
        addInterface(sys::usb::deviceInterfaceGuid, 7);
    manager_->addClient(this);
}

bool DeviceConnectionStatusImpl::isConnected(const std::string& name) {
    if (!manager_)
        return true;
    sys::ScopedLock guard(lock_);
    // The table is keyed by path, so a name has to be searched for.
    for (const auto& [path, attached] : attached_)
        if (attached.name == name)
            return true;
    return false;
}

void DeviceConnectionStatusImpl::watchRemoval(const std::string& name, RemovalCallback callback) {
    sys::ScopedLock guard(lock_);
    // A name stays taken until a removal or query uses up its callback or forgetRemoval drops it.
    if (callbacks_.count(name) != 0) {
        VX_LOG(sys::Logger::Debug) << "removal of " << name << " watched already";
        return;
    }
    VX_LOG(sys::Logger::Debug) << "watching the removal of " << name;
    callbacks_[name] = std::move(callback);
}

void DeviceConnectionStatusImpl::forgetRemoval(const std::string& name) {
    sys::ScopedLock guard(lock_);
    callbacks_.erase(name);
}

void DeviceConnectionStatusImpl::onArrival(const sys::GUID&, const std::string& devicePath) {
    VX_LOG(sys::Logger::Debug) << "arrival of " << devicePath;
    // The core's own bus tells its clients the device path it makes; the platform's Plug and
    // Play tells the Windows interface path. Either names one device of the bus.
    const sys::usb::DeviceList devices = bus_->getDevices();
    std::shared_ptr<sys::usb::Device> device =
        sys::usb::findDeviceByDevicePath(devices, devicePath);
    if (!device)
        device = sys::usb::findDeviceByInterfacePath(devices, devicePath);
    if (!device) {
        VX_LOG(sys::Logger::Debug) << "no device of the bus has the path " << devicePath;
        return;
    }
    const std::string name = sys::usb::makeLocationText(device->vendorId(), device->productId(), 0,
                                                        device->serialNumber());
    {
        sys::ScopedLock guard(lock_);
        // The name is stored because a removal brings only the path. A fresh arrival on the same
        // path also clears announced, so its next removal is announced again.
        attached_[statusPathKey(devicePath)] = Attached{name, false};
    }
    notify(LinkNotificationEvent{name, LinkNotificationEvent::Arrival, nullptr, nullptr});
}

void DeviceConnectionStatusImpl::onRemoval(const sys::GUID&, const std::string& devicePath) {
    VX_LOG(sys::Logger::Debug) << "removal of " << devicePath;
    removal(devicePath, false, nullptr);
}

bool DeviceConnectionStatusImpl::onQueryRemove(const sys::GUID&, const std::string& devicePath) {
    VX_LOG(sys::Logger::Debug) << "removal query for " << devicePath;
    // Shared with the event, so a handler that still holds the flag after the wait has timed out
    // does not touch freed memory.
    auto flag = std::make_shared<sys::Flag>(false, true);
    removal(devicePath, true, flag);
    if (!waitForRelease(flag))
        VX_LOG(sys::Logger::Warn) << "device " << devicePath << " not released in time";
    return true;
}

bool DeviceConnectionStatusImpl::waitForRelease(const std::shared_ptr<sys::Flag>& flag) {
    return flag && flag->wait(releaseWaitMicroseconds);
}

void DeviceConnectionStatusImpl::removal(const std::string& devicePath, bool query,
                                         const std::shared_ptr<sys::Flag>& flag) {
    std::string name;
    RemovalCallback callback;
    bool announce = true;
    {
        sys::ScopedLock guard(lock_);
        const auto found = attached_.find(statusPathKey(devicePath));
        if (found == attached_.end())
            return;
        name = found->second.name;
        const auto watched = callbacks_.find(name);
        // A query uses up the callback, so one found at the removal that follows means the device
        // was watched anew in between. Query then removal gives one event; query, watchRemoval,
        // removal gives two.
        const bool takenUpAgain = watched != callbacks_.end();
        if (watched != callbacks_.end()) {
            // Moved out and erased, so a callback runs at most once for each watch.
            callback = std::move(watched->second);
            callbacks_.erase(watched);
        }
        if (query) {
            found->second.announced = true;
        } else {
            announce = !found->second.announced || takenUpAgain;
            attached_.erase(found);
        }
    }
    // Called without the lock, so the callback may use this object, and ahead of the event. At an
    // actual removal the callback is dropped uncalled.
    if (callback && query) {
        VX_LOG(sys::Logger::Info) << "asking for the release of " << name;
        callback(true);
    }
    // The flag is null for a plain removal, where nobody waits.
    if (announce)
        notify(LinkNotificationEvent{name, LinkNotificationEvent::Removal, flag, nullptr});
}

} // namespace vx::nazo
