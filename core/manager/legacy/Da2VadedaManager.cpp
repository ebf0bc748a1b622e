/*
 * Shares one Device per connection name among the viewers that open it and closes it after the
 * last of them lets go. openDevice() counts a use in the table and returns a pointer whose deleter
 * calls releaseDevice(); the last release moves the device to a retired list, which
 * destroyRetired() empties, normally in a call posted to the command queue. The table is held by
 * shared pointers because controls may outlive this component, whose destructor clears the table's
 * pointer back to it. One recursive lock guards the table's entries and retired devices.
 */
#include "core/manager/legacy/Da2VadedaManager.h"

#include "core/manager/legacy/DeviceRaw.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/time/StopWatchClock.h"

namespace vx::nazo {

std::unique_ptr<Device> DeviceRawFactory::create(const std::string& connectionName,
                                                 ReconnectRequest reconnect) {
    return std::make_unique<DeviceRaw>(connectionName, nazoManager_, messages_,
                                       sys::StopWatchClock::instance(), std::move(reconnect));
}

Da2VadedaManager::Da2VadedaManager(std::unique_ptr<DeviceFactory> factory,
                                   sys::ICommandQueueWriter& commandQueue,
                                   sys::properties::ThreadSafePropertiesRegistrar& registrar)
    : Identity("Da2VadedaManagerImpl", {}, nullptr), Logged("Da2VadedaManagerImpl"),
      PropertiesEvents(&registrar, &commandQueue), factory_(std::move(factory)),
      commandQueue_(commandQueue), table_(std::make_shared<Table>()) {
    table_->owner = this;
    // Last, because a query may arrive as soon as the component is registered, and answering one
    // needs the table.
    registerWith();
}

Da2VadedaManager::~Da2VadedaManager() {
    // First, so that no query is delivered to a component that is going.
    unregisterFrom();
    // Cleared before the lock is taken, as the reconnect callback reads it without the lock.
    table_->posting = false;
    sys::ScopedLock guard(table_->lock);
    if (!table_->entries.empty())
        VX_LOG(sys::Logger::Error)
            << table_->entries.size() << " devices are still in use; they go with their controls";
    // With no owner, destroyRetired() raises no Released events from a component that is going,
    // and later releases close their devices on the releasing thread.
    table_->owner = nullptr;
    destroyRetired(*table_);
}

std::size_t Da2VadedaManager::deviceCount() const {
    sys::ScopedLock guard(table_->lock);
    return table_->entries.size();
}

// The lock is held while each device is called. The callable must not release the device it is
// given, since that could erase the entry the loop stands on.
template <class F> void Da2VadedaManager::forEachDevice(F&& call) {
    sys::ScopedLock guard(table_->lock);
    for (auto& [name, entry] : table_->entries)
        call(*entry.device);
}

void Da2VadedaManager::stop() {
    forEachDevice([](Device& device) { device.stop(); });
}

void Da2VadedaManager::start() {
    forEachDevice([](Device& device) { device.start(); });
}

void Da2VadedaManager::service() {
    forEachDevice([](Device& device) { device.service(); });
}

std::shared_ptr<NazoControl> Da2VadedaManager::openDevice(const NazoId& id, const AdapterInfo&,
                                                          bool) {
    Device& device = acquireDevice(id.name());
    std::shared_ptr<Table> table = table_;
    // Each opening gets a shared pointer with its own count, and the table counts the openings:
    // two viewers of one name make uses 2. The deleter holds the table and not this component,
    // which may be gone by then. If making the pointer throws, the standard has the deleter run,
    // so the use is given back.
    return std::shared_ptr<NazoControl>(
        &device, [table](NazoControl* control) { releaseDevice(table, control); });
}

// The table is not touched: a device is made only when a viewer opens it.
void Da2VadedaManager::onDeviceArrival(const std::string& connectionName) {
    NazoNotificationEvent event;
    event.kind = NazoNotificationEvent::Appeared;
    event.id = NazoId(connectionName, 0);
    sys::EventTemplate<NazoNotificationEvent>::Source::notify(event);
}

void Da2VadedaManager::handleAdapterPropertyEvent(
    const sys::properties::AdapterPropertyEvent& request) {
    namespace properties = first_generation_properties;
    if (request.property != properties::DeviceQuery && request.property != properties::PanelQuery)
        return;
    sys::ScopedLock guard(table_->lock);
    if (table_->entries.count(request.adapter) == 0)
        return;
    sys::properties::NazoPropertyEvent reply;
    reply.adapter = request.adapter;
    if (request.property == properties::DeviceQuery) {
        reply.property = properties::DeviceReply;
        reply.content = {0, 0};
    } else {
        reply.property = properties::PanelReply;
    }
    sys::EventTemplate<sys::properties::NazoPropertyEvent>::Source::notify(reply);
}

void Da2VadedaManager::onDeviceRemoval(const std::string& connectionName) {
    sys::ScopedLock guard(table_->lock);
    const auto found = table_->entries.find(connectionName);
    // Only devices that a viewer holds are in the table: a board whose viewer let it go before
    // its removal arrived (its link failed as the board left) has nothing left to tell.
    if (found == table_->entries.end()) {
        VX_LOG(sys::Logger::Debug) << "removal of " << connectionName << ", which has no device";
        return;
    }
    VX_LOG(sys::Logger::Debug) << "removal of " << connectionName;
    // The entry stays, because the viewers' controls still point at the device; the last release
    // takes it out.
    found->second.device->onRemoved();
}

Device& Da2VadedaManager::acquireDevice(const std::string& name) {
    sys::ScopedLock guard(table_->lock);
    // A device released but not yet closed would hold the medium the new one opens.
    destroyRetired(*table_);
    const auto found = table_->entries.find(name);
    if (found != table_->entries.end()) {
        ++found->second.uses;
        return *found->second.device;
    }
    // Weak, because the table owns the device and the device is given this callback; a strong
    // pointer could make a cycle that keeps both alive.
    std::weak_ptr<Table> table = table_;
    sys::ICommandQueueWriter& queue = commandQueue_;
    std::unique_ptr<Device> device = factory_->create(name, [table, name, &queue] {
        const std::shared_ptr<Table> alive = table.lock();
        if (alive && alive->posting)
            queue.post(sys::FunctorCommand::create([table, name] { reconnect(table, name); }));
    });
    // Done before the table entry is made, so a failure here destroys the device and leaves no
    // entry behind.
    device->requestOpen();
    Device& made = *device;
    table_->entries.emplace(name, Entry{std::move(device), 1});
    return made;
}

void Da2VadedaManager::reconnect(const std::weak_ptr<Table>& weakTable, const std::string& name) {
    const std::shared_ptr<Table> table = weakTable.lock();
    if (!table)
        return;
    sys::ScopedLock guard(table->lock);
    // Looked up again by name, because the device may have been released between the post and this
    // call; then nothing is opened.
    const auto found = table->entries.find(name);
    if (found != table->entries.end() && table->owner)
        found->second.device->requestOpen();
}

// A deleter must not throw: a release the table does not know is logged instead.
void Da2VadedaManager::releaseDevice(const std::shared_ptr<Table>& table, NazoControl* control) {
    sys::ScopedLock guard(table->lock);
    const std::string name = control->getName();
    const auto found = table->entries.find(name);
    // The address is compared as well, so that a release cannot count against a different device
    // now held under the same name.
    if (found == table->entries.end() || found->second.device.get() != control) {
        const sys::Logger::Logged fallback("Da2VadedaManagerImpl");
        const sys::Logger::Logged& log = table->owner ? *table->owner : fallback;
        VX_LOG_AT(log, sys::Logger::Error)
            << "release of " << name << ", which this component does not hold";
        return;
    }
    if (--found->second.uses >= 1)
        return;
    table->retired.emplace_back(name, std::move(found->second.device));
    table->entries.erase(found);
    // The device closes its medium, which belongs to the device-manager thread; the last
    // control is mostly let go on the viewer provider's thread.
    if (table->owner && table->posting) {
        std::weak_ptr<Table> weak = table;
        table->owner->commandQueue_.post(sys::FunctorCommand::create([weak] {
            if (const std::shared_ptr<Table> alive = weak.lock())
                destroyRetired(*alive);
        }));
        return;
    }
    destroyRetired(*table);
}

// Lock held or taken here (it is recursive).
void Da2VadedaManager::destroyRetired(Table& table) {
    sys::ScopedLock guard(table.lock);
    while (!table.retired.empty()) {
        const std::string name = table.retired.front().first;
        // The name is copied first because this erase destroys the pair, and with it the device,
        // before its Released event goes out. The front is read anew each round, as a handler may
        // come back into the table and change the list.
        table.retired.erase(table.retired.begin());
        if (table.owner) {
            DeviceNotificationEvent event;
            event.connectionName = name;
            event.kind = DeviceNotificationEvent::Released;
            table.owner->sys::EventTemplate<DeviceNotificationEvent>::Source::notify(event);
        }
    }
}

std::unique_ptr<DeviceManagerComponent>
Da2VadedaManagerFactory::create(NazoManager& nazoManager, sys::ICommandQueueWriter& commandQueue) {
    // The component registers for property queries in its constructor, so events may reach it as
    // soon as it is made.
    return std::make_unique<Da2VadedaManager>(
        std::make_unique<DeviceRawFactory>(nazoManager, messages_), commandQueue, registrar_);
}

std::unique_ptr<DeviceManagerComponentFactory>
createFirstGenerationComponentFactory(sys::Sender* messages,
                                      sys::properties::ThreadSafePropertiesRegistrar& registrar) {
    return std::make_unique<Da2VadedaManagerFactory>(messages, registrar);
}

} // namespace vx::nazo
