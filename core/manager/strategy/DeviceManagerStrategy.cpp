/*
 * Tracks which devices and displays exist and tells the components and viewers about changes.
 * Changes come in two ways: updateDevices compares a fresh listing with knownDevices_, and
 * notifications are posted to the command queue by handle and act when the command runs. Both end
 * in deviceArrived or deviceRemoved, which route a device to a component; the display events that
 * components raise become availability events through nazoAdded and nazoRemoved.
 * openedConnections_ and removalFlags_ link a Leaving notification to the Released that may
 * follow. Posted commands hold this, so none may run after destruction.
 */
#include "core/manager/strategy/DeviceManagerStrategy.h"

#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <algorithm>

namespace vx::nazo {

namespace {
bool strategyByName(const AdapterInfo& a, const AdapterInfo& b) {
    return a.name < b.name;
}
} // namespace

DeviceManagerStrategy::DeviceManagerStrategy(std::uint32_t listMask,
                                             std::unique_ptr<NazoManager> nazoManager,
                                             DeviceManagerComponents components,
                                             sys::ICommandQueueWriter& commandQueue,
                                             sys::Sender* messages)
    : sys::Logger::Logged("DeviceManagerStrategy"), listMask_(listMask),
      nazoManager_(std::move(nazoManager)), owned_(std::move(components)),
      commandQueue_(commandQueue), messages_(messages) {
    // Either component may be absent. The order here is the order in which all loops over
    // components_ call them; the destructor goes backwards.
    for (DeviceManagerComponent* component :
         {owned_.firstGeneration.get(), owned_.currentGeneration.get()})
        if (component != nullptr)
            components_.push_back(component);
    // Subscribed before start, so that a notification raised while the media are being created is
    // not missed.
    DeviceHandler::subscribe(nazoManager_.get());
    for (DeviceManagerComponent* component : components_) {
        NazoHandler::subscribe(component);
        DeviceHandler::subscribe(component);
    }
    nazoManager_->start();
}

DeviceManagerStrategy::~DeviceManagerStrategy() {
    // components_ holds plain pointers into owned_, so the subscriptions must end before the
    // resets below.
    for (auto component = components_.rbegin(); component != components_.rend(); ++component) {
        DeviceHandler::unsubscribe(*component);
        NazoHandler::unsubscribe(*component);
    }
    DeviceHandler::unsubscribe(nazoManager_.get());
    owned_.currentGeneration.reset();
    owned_.firstGeneration.reset();
    nazoManager_.reset();
}

DeviceManagerComponent* DeviceManagerStrategy::route(const AdapterInfo& device) {
    // Only the exact value 0x3000 goes to the current-generation component; any other, 0 included,
    // goes to the first-generation one. The result is null when that component was not supplied.
    return device.port == AdapterInfo::CurrentGeneration ? owned_.currentGeneration.get()
                                                         : owned_.firstGeneration.get();
}

std::vector<AdapterInfo> DeviceManagerStrategy::snapshot() {
    std::vector<AdapterInfo> devices = nazoManager_->listDevices(listMask_);
    std::stable_sort(devices.begin(), devices.end(), strategyByName);
    return devices;
}

std::vector<AdapterInfo>::iterator DeviceManagerStrategy::findKnown(const std::string& name) {
    return std::find_if(knownDevices_.begin(), knownDevices_.end(),
                        [&](const AdapterInfo& known) { return known.name == name; });
}

void DeviceManagerStrategy::tick() {
    for (DeviceManagerComponent* component : components_)
        component->service();
    // Without an availability subscriber the listing is skipped, and knownDevices_ stays as it was
    // until a later pass; the components are served either way.
    if (AvailabilitySource::handlerCount() > 0)
        updateDevices();
    for (DeviceManagerComponent* component : components_)
        component->updateDeviceIdle();
}

void DeviceManagerStrategy::updateDevices() {
    // One listing serves the whole pass, so a device that comes or goes meanwhile is seen by
    // every step alike, and by the next pass.
    const std::vector<AdapterInfo> current = snapshot();
    auto findCurrent = [&](const std::string& name) {
        return std::find_if(current.begin(), current.end(),
                            [&](const AdapterInfo& device) { return device.name == name; });
    };
    for (const AdapterInfo& device : current) {
        if (findKnown(device.name) != knownDevices_.end())
            continue;
        VX_LOG(sys::Logger::Debug) << "device arrived: " << device.name;
        // The device enters knownDevices_ only at the end of the pass. If this call throws, the
        // device stays unknown and the next pass tries it again.
        deviceArrived(device);
    }
    // A copy, because deviceRemoved raises events, and a handler that calls listAvailableNazos
    // would replace knownDevices_ during the loop.
    const std::vector<AdapterInfo> known = knownDevices_;
    for (const AdapterInfo& device : known) {
        if (findCurrent(device.name) != current.end())
            continue;
        VX_LOG(sys::Logger::Debug) << "device removed: " << device.name;
        deviceRemoved(device);
    }
    for (const AdapterInfo& device : known) {
        const auto counterpart = findCurrent(device.name);
        // New devices are not in known, so they get no client change here; nazoAdded announces
        // their client together with the display.
        if (counterpart != current.end() && counterpart->address != device.address)
            clientChanged(device, *counterpart);
    }
    // A device whose other fields changed is the same device: its record is replaced, and the
    // component is not told of a second arrival.
    setKnownDevices(current);
}

void DeviceManagerStrategy::setKnownDevices(std::vector<AdapterInfo> devices) {
    // The comparison below goes position by position, so the same devices in another order would
    // count as a change.
    std::stable_sort(devices.begin(), devices.end(), strategyByName);
    // Compares whole records: a new client address or size also writes the dump, not only a device
    // that came or went.
    if (devices != knownDevices_) {
        VX_LOG(sys::Logger::Debug) << "the known devices changed";
        for (const AdapterInfo& device : devices)
            VX_LOG(sys::Logger::Debug) << device.statusText();
    }
    knownDevices_ = std::move(devices);
}

void DeviceManagerStrategy::deviceArrived(const AdapterInfo& device) {
    DeviceManagerComponent* component = route(device);
    // The callers still record such a device as known, so this warning is not repeated on each
    // pass.
    if (component == nullptr) {
        VX_LOG(sys::Logger::Warn) << "no component for the generation " << device.port << " of "
                                  << device.name;
        return;
    }
    component->onDeviceArrival(device.name);
    // Sent only after the component has accepted the arrival without throwing.
    if (messages_ != nullptr)
        messages_->send(DeviceArrivedMessage);
}

void DeviceManagerStrategy::deviceRemoved(const AdapterInfo& device) {
    openedConnections_.erase(device.name);
    if (DeviceManagerComponent* component = route(device)) {
        component->onDeviceRemoval(device.name);
        if (messages_ != nullptr)
            messages_->send(DeviceRemovedMessage);
    }
    // Collected first, because nazoRemoved erases from availableNazos_ and would invalidate the
    // iteration.
    std::vector<NazoId> gone;
    for (const NazoId& id : availableNazos_)
        if (id.name() == device.name)
            gone.push_back(id);
    for (const NazoId& id : gone)
        nazoRemoved(id, device);
}

void DeviceManagerStrategy::raiseAvailability(const NazoAvailabilityEvent& event) {
    VX_LOG(sys::Logger::Debug) << "availability " << event.kind << " of " << event.id
                               << (event.client.empty() ? "" : " for ") << event.client;
    AvailabilitySource::notify(event);
}

void DeviceManagerStrategy::nazoAdded(const NazoId& id, const AdapterInfo& device) {
    // Listed first, so that a handler that fails leaves the display known to be announced.
    availableNazos_.push_back(id);
    raiseAvailability(NazoAvailabilityEvent::available(id.toString()));
    // A display that appears on an adapter already held raises two events: available, then client
    // attached.
    if (!device.address.empty())
        raiseAvailability(NazoAvailabilityEvent::clientAttached(id.toString(), device.address));
}

void DeviceManagerStrategy::nazoRemoved(const NazoId& id, const AdapterInfo& device) {
    // A display that is not listed raises nothing, so a repeated Gone does not reach the viewers
    // twice. id must not refer to an element of availableNazos_, since the erase below would
    // change it.
    const auto found = std::find(availableNazos_.begin(), availableNazos_.end(), id);
    if (found == availableNazos_.end())
        return;
    availableNazos_.erase(found);
    // The reverse of nazoAdded: the client is detached before the display becomes unavailable. The
    // display is already off the list, so a handler that looks it up no longer finds it.
    if (!device.address.empty())
        raiseAvailability(NazoAvailabilityEvent::clientDetached(id.toString()));
    raiseAvailability(NazoAvailabilityEvent::unavailable(id.toString()));
}

void DeviceManagerStrategy::clientChanged(const AdapterInfo& known, const AdapterInfo& current) {
    // A copy, since the handlers called below may cause the list to change.
    const std::vector<NazoId> ids = availableNazos_;
    for (const NazoId& id : ids) {
        if (id.name() != known.name)
            continue;
        if (!known.address.empty())
            raiseAvailability(NazoAvailabilityEvent::clientDetached(id.toString()));
        if (!current.address.empty())
            raiseAvailability(
                NazoAvailabilityEvent::clientAttached(id.toString(), current.address));
    }
}

std::vector<NazoId> DeviceManagerStrategy::listAvailableNazos() {
    // Refreshes first, even without a subscriber, and may raise availability events before it
    // returns. A display of a device found in this pass is listed once its component's
    // notification has been handled.
    updateDevices();
    return availableNazos_;
}

std::shared_ptr<NazoControl> DeviceManagerStrategy::createNazoControl(const NazoId& id,
                                                                      bool persistent) {
    AdapterInfo device;
    // Asks the manager afresh instead of using knownDevices_, so a device that no pass has seen
    // yet can be opened. Any failure here becomes a null result, whereas an exception from the
    // component's openDevice below reaches the caller.
    try {
        device = nazoManager_->describeDevice(id.name());
    } catch (...) {
        VX_LOG(sys::Logger::Warn) << "cannot describe " << id << ": "
                                  << sys::describeCurrentException();
        return nullptr;
    }
    DeviceManagerComponent* component = route(device);
    if (component == nullptr) {
        VX_LOG(sys::Logger::Warn) << "no component opens " << id;
        return nullptr;
    }
    std::shared_ptr<NazoControl> control = component->openDevice(id, device, persistent);
    // Marks the connection as one whose removal must wait for Released; a failed open leaves no
    // mark, so Leaving does not wait for it.
    if (control)
        openedConnections_.insert(id.name());
    return control;
}

void DeviceManagerStrategy::stopComponents() {
    for (DeviceManagerComponent* component : components_)
        component->stop();
}

void DeviceManagerStrategy::startComponents() {
    for (DeviceManagerComponent* component : components_)
        component->start();
}

void DeviceManagerStrategy::monitorPowerOn() {
    for (DeviceManagerComponent* component : components_)
        component->keepDevicesAwake();
}

void DeviceManagerStrategy::monitorPowerOff() {
    for (DeviceManagerComponent* component : components_)
        component->letDevicesIdle();
}

void DeviceManagerStrategy::handle(const DeviceSource*, const DeviceNotificationEvent& event) {
    // The event is captured by value because the reference may be gone when the command runs; the
    // copy shares the flags. The source is dropped, so manager and component notifications are
    // treated alike.
    commandQueue_.post(sys::FunctorCommand::create([this, event] { onDeviceNotification(event); }));
}

void DeviceManagerStrategy::handle(const sys::EventTemplate<NazoNotificationEvent>::Source*,
                                   const NazoNotificationEvent& event) {
    commandQueue_.post(sys::FunctorCommand::create([this, event] { onNazoNotification(event); }));
}

void DeviceManagerStrategy::onNazoNotification(const NazoNotificationEvent& event) {
    const auto known = findKnown(event.id.name());
    // A report that arrives after its device was removed ends here, so the display is not
    // announced again.
    if (known == knownDevices_.end()) {
        VX_LOG(sys::Logger::Debug) << "display notification for an unknown device: " << event.id;
        return;
    }
    // Copied because a handler called from nazoAdded or nazoRemoved may replace knownDevices_ and
    // invalidate the iterator.
    const AdapterInfo device = *known;
    if (event.kind == NazoNotificationEvent::Appeared)
        nazoAdded(event.id, device);
    else if (event.kind == NazoNotificationEvent::Gone)
        nazoRemoved(event.id, device);
}

std::shared_ptr<sys::Flag> DeviceManagerStrategy::takeRemovalFlag(const std::string& name) {
    // Stays null when no flag is stored. A found flag is erased under the lock, so it is handed
    // out once, and the caller raises it with the lock released.
    std::shared_ptr<sys::Flag> flag;
    sys::ScopedLock lock(removalFlagsLock_);
    const auto found = removalFlags_.find(name);
    if (found != removalFlags_.end()) {
        flag = found->second;
        removalFlags_.erase(found);
    }
    return flag;
}

void DeviceManagerStrategy::onDeviceNotification(const DeviceNotificationEvent& event) {
    const std::string& name = event.connectionName;
    switch (event.kind) {
    case DeviceNotificationEvent::Arrived:
        // A device that an updateDevices pass already found is not announced to its component
        // again, but the event is still passed on below.
        if (findKnown(name) == knownDevices_.end()) {
            try {
                const AdapterInfo device = nazoManager_->describeDevice(name);
                // Told first and recorded after: if either call throws, the device stays unknown
                // and a later pass can pick it up.
                deviceArrived(device);
                std::vector<AdapterInfo> devices = knownDevices_;
                devices.push_back(device);
                setKnownDevices(std::move(devices));
            } catch (const sys::Exception& error) {
                VX_LOG(sys::Logger::Verbose)
                    << "arrival of " << name << " dropped: " << sys::toNarrow(error.message());
            }
        }
        break;
    case DeviceNotificationEvent::Leaving: {
        // Only a component that opened a control can release the connection later; for any
        // other the removal is complete once the component has been told, and whoever waits on
        // the flag is let go at once.
        const bool opened = openedConnections_.count(name) != 0;
        {
            // Stored before the component is told, so that a release caused by the removal finds
            // the flag.
            sys::ScopedLock lock(removalFlagsLock_);
            removalFlags_.erase(name);
            if (event.removalFlag && opened)
                removalFlags_[name] = event.removalFlag;
        }
        const auto known = findKnown(name);
        if (known != knownDevices_.end()) {
            // Copied before the erase invalidates known. Erasing before deviceRemoved keeps a pass
            // started by a handler from removing the device a second time.
            const AdapterInfo device = *known;
            knownDevices_.erase(known);
            deviceRemoved(device);
        } else {
            VX_LOG(sys::Logger::Debug) << "removal of the unknown connection " << name;
            // The name matches no record, so a full pass is run to pick up whatever did change.
            tick();
        }
        if (event.removalFlag && !opened)
            event.removalFlag->raise();
        break;
    }
    case DeviceNotificationEvent::Released:
        // Nobody holds the connection any more: a later removal needs no release to wait for.
        openedConnections_.erase(name);
        // Completes an earlier Leaving: that case stored the flag for an opened connection, and
        // this one takes and raises it. A release without a preceding Leaving finds none.
        if (const std::shared_ptr<sys::Flag> flag = takeRemovalFlag(name))
            flag->raise();
        break;
    // Lost and Restored change no state here and are only passed on.
    default:
        break;
    }
    // Runs after this object's own records are updated, so a subscriber that queries it sees the
    // new state. An arrival dropped above is passed on too.
    DeviceSource::notify(event);
    // Suspended devices are recreated only for events that carry a completion flag, and before it
    // is raised, so the waiting side continues with that work done.
    if (event.completionFlag) {
        for (DeviceManagerComponent* component : components_)
            component->recreateSuspendedDevices();
        event.completionFlag->raise();
    }
}

} // namespace vx::nazo
