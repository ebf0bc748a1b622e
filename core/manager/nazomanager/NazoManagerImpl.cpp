/*
 * Puts several connection media behind one interface by giving each a keyword. start fills
 * entries_ with the enabled media; a call with a full name then goes through findConnectionType,
 * which picks the medium and splits off the address that the medium understands. Listings and
 * notifications travel the other way and get their full names from buildConnectionName. Settings
 * are reloaded at construction and on each listing, but media are created only by start, so a
 * changed enable value does not add or remove a medium in a listing.
 */
#include "core/manager/nazomanager/NazoManagerImpl.h"

#include "core/legacy/device/Nazo.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/errors/Exceptions.h"

#include <algorithm>

namespace vx::nazo {

std::unique_ptr<NazoManager>
NazoManagerImplFactory::create(const std::vector<ConnectionTypeCreator>& creators) {
    return std::make_unique<NazoManagerImpl>(creators);
}

NazoManagerImpl::NazoManagerImpl(std::vector<ConnectionTypeCreator> creators)
    : sys::Logger::Logged("NazoManagerImpl"), store_(StoreName, false),
      connectionTypes_("ConnectionTypes", ""), deviceOverrides_("DeviceOverrides", ""),
      creators_(std::move(creators)) {
    // A guarded medium defaults to off even when enabledByDefault is set, so only a stored value
    // can enable it.
    for (const ConnectionTypeCreator& creator : creators_)
        connectionTypes_.add(
            sys::option::Bool(creator.keyword, creator.enabledByDefault && !creator.guarded, ""));
    reloadSettings();
}

NazoManagerImpl::~NazoManagerImpl() {
    std::vector<Entry> entries;
    {
        sys::ScopedLock lock(entriesLock_);
        // Taken out under the lock but torn down without it, so a notification arriving meanwhile
        // can still enter handle; it finds no entry and is dropped.
        entries.swap(entries_);
    }
    for (Entry& entry : entries) {
        // Unsubscribed while the medium still exists, since the subscription works on its raw
        // pointer.
        unsubscribe(entry.type.get());
        entry.type.reset();
    }
}

std::uint32_t NazoManagerImpl::overrideLocality(const std::string& word) {
    if (word == "local" || word == "dedicated")
        return ConnectionType::Local;
    if (word == "remote" || word == "shared")
        return ConnectionType::Remote;
    return 0;
}

void NazoManagerImpl::reloadSettings() {
    store_.reload();
    connectionTypes_.load(store_);
    deviceOverrides_.load(store_);
    // Rebuilt from nothing, so an override deleted from the store disappears at the next reload.
    overrides_.clear();
    for (const auto& child : deviceOverrides_.children()) {
        const auto* entry = dynamic_cast<const sys::option::String*>(child.get());
        if (entry == nullptr)
            continue;
        // Zero means an unknown word. Skipping it keeps every value in overrides_ non-zero, so
        // that each can meet some mask.
        if (const std::uint32_t locality = overrideLocality(entry->get()))
            overrides_[entry->getName()] = locality;
        else
            VX_LOG(sys::Logger::Warn) << "override of " << entry->getName() << " ignored: \""
                                      << entry->get() << "\" is no locality";
    }
}

void NazoManagerImpl::start() {
    for (const ConnectionTypeCreator& creator : creators_)
        createConnectionType(creator);
}

void NazoManagerImpl::createConnectionType(const ConnectionTypeCreator& creator) {
    // handle uses an empty keyword to mean that no source was found, so notifications of a medium
    // without a keyword would be dropped.
    if (creator.keyword.empty())
        VX_ASSERT_FAILED("a connection type has a keyword");
    const sys::option::Bool* enabled = connectionTypes_.getBool(creator.keyword);
    if (enabled == nullptr || !enabled->get()) {
        VX_LOG(sys::Logger::Info) << "connection type " << creator.keyword << " is disabled";
        return;
    }
    // switchedOn is optional; a creator without it depends on the settings alone.
    if (creator.switchedOn && !creator.switchedOn()) {
        VX_LOG(sys::Logger::Info) << "connection type " << creator.keyword
                                  << " is switched off on this machine";
        return;
    }
    if (!creator.create) {
        VX_LOG(sys::Logger::Error) << "connection type " << creator.keyword << " has no creator";
        return;
    }
    std::unique_ptr<ConnectionType> type = creator.create();
    if (!type) {
        VX_LOG(sys::Logger::Error)
            << "connection type " << creator.keyword << " could not be created";
        return;
    }
    // Kept because the move empties type. The object itself does not move when entries_ grows, so
    // the pointer stays valid. The entry must be in the list before the subscription, or handle
    // would not recognise the source of the first notification.
    ConnectionType* raw = type.get();
    {
        sys::ScopedLock lock(entriesLock_);
        entries_.push_back(Entry{creator.keyword, std::move(type)});
    }
    // Subscribed last: a medium may start raising notifications as soon as it has a handler.
    subscribe(raw);
}

ConnectionType& NazoManagerImpl::findConnectionType(const std::string& connectionName,
                                                    ConnectionAddress& address) {
    // The first matching entry wins, in creation order. address is an output: the callers pass its
    // parts on to the medium.
    for (const Entry& entry : entries_)
        if (matchConnectionName(connectionName, entry.keyword, address))
            return *entry.type;
    VX_LOG(sys::Logger::Warn) << "no connection type takes the name \"" << connectionName << "\"";
    throw sys::ErrorCodeException(6);
}

std::vector<AdapterInfo> NazoManagerImpl::listDevices(std::uint32_t mask) {
    reloadSettings();
    std::vector<AdapterInfo> result;
    for (const Entry& entry : entries_) {
        if ((entry.type->locality() & mask) == 0)
            continue;
        std::vector<AdapterInfo> devices;
        entry.type->listDevices(devices);
        for (AdapterInfo& device : devices) {
            // A medium names its devices by its own addresses; the keyword is added here so that
            // the name can be given back to describeDevice or openDevice.
            device.name = buildConnectionName(entry.keyword, device.name);
            result.push_back(std::move(device));
        }
    }
    // Overrides only add to a narrowed listing; with AnyLocality no medium was skipped. A remote
    // medium's device with the word "local" is added for mask 1 and still appears in its medium's
    // listing for mask 2.
    if (mask != ConnectionType::AnyLocality) {
        for (const auto& [name, locality] : overrides_) {
            if ((locality & mask) == 0)
                continue;
            // An override may name a device that is absent or that no medium takes; an
            // ErrorCodeException leaves out that one name and the listing goes on.
            try {
                result.push_back(describeDevice(name));
            } catch (const sys::ErrorCodeException& error) {
                VX_LOG(sys::Logger::Debug)
                    << "override " << name << " left out: code " << error.getCode();
            }
        }
    }
    // std::unique removes only neighbours, so equal names must be sorted together first. The
    // stable sort keeps a medium's own record ahead of the override's record of the same name, and
    // the first one is kept.
    std::stable_sort(result.begin(), result.end(),
                     [](const AdapterInfo& a, const AdapterInfo& b) { return a.name < b.name; });
    result.erase(
        std::unique(result.begin(), result.end(),
                    [](const AdapterInfo& a, const AdapterInfo& b) { return a.name == b.name; }),
        result.end());
    return result;
}

AdapterInfo NazoManagerImpl::describeDevice(const std::string& connectionName) {
    ConnectionAddress address;
    // The medium is looked up before the argument is evaluated, so address is already filled when
    // its address part is read.
    AdapterInfo info = findConnectionType(connectionName, address).describeDevice(address.address);
    info.name = connectionName;
    return info;
}

bool NazoManagerImpl::isPresent(const std::string& connectionName) {
    ConnectionAddress address;
    return findConnectionType(connectionName, address).isPresent(address.address);
}

std::unique_ptr<Nazo> NazoManagerImpl::openDevice(const std::string& connectionName, bool flag,
                                                  FacadeRemovalCallback callback) {
    ConnectionAddress address;
    ConnectionType& type = findConnectionType(connectionName, address);
    return type.createNazo(address.address, address.parameter, flag, std::move(callback));
}

void NazoManagerImpl::closeDevice(const std::string& connectionName) {
    ConnectionAddress address;
    // Throws ErrorCodeException 6 like the other lookups when no keyword matches the name.
    findConnectionType(connectionName, address).closeDevice(address.address);
}

void NazoManagerImpl::handle(const sys::EventTemplate<DeviceNotificationEvent>::Source* source,
                             const DeviceNotificationEvent& event) {
    VX_LOG(sys::Logger::Debug) << "device notification " << event.kind << " for "
                               << event.connectionName;
    // Copied out so that the lock is free again before notify: a slow handler then does not hold
    // up another medium's notification.
    std::string keyword;
    {
        sys::ScopedLock lock(entriesLock_);
        for (const Entry& entry : entries_)
            if (entry.type.get() == source)
                keyword = entry.keyword;
    }
    if (keyword.empty()) {
        VX_LOG(sys::Logger::Warn) << "device notification of an unknown source dropped";
        return;
    }
    // The copy shares the event's flags, so raising one further on still reaches whoever waits on
    // the medium's side.
    DeviceNotificationEvent renamed = event;
    renamed.connectionName = buildConnectionName(keyword, event.connectionName);
    VX_LOG(sys::Logger::Debug) << "passed on as " << renamed.connectionName;
    notify(renamed);
}

} // namespace vx::nazo
