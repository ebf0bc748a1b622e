/*
 * Puts filters between clients and a device event manager. Each entry of a client becomes a
 * separate registration, sent to the filtering client of its class if there is one, else straight
 * to the manager. The first filter of a class creates that filtering client and later ones join
 * it. Registrations and filtering clients are owned here and lent out as raw pointers, so they are
 * withdrawn before they are destroyed. The map lock is taken before the registrations lock.
 */
#include "core/platform/pnp/Win32PnPFilteringEventManager.h"

#include "core/platform/pnp/Win32PnPDeviceEventManager.h"
#include "core/sys/assert/Assert.h"

namespace vx::sys::win32 {

Win32PnPFilteringEventManager::Win32PnPFilteringEventManager(
    std::unique_ptr<IPnPEventManager> manager)
    : Logger::Logged("Win32PnPFilteringEventManager"), manager_(std::move(manager)) {
    if (!manager_) {
        VX_ASSERT_FAILED("manager != nullptr");
    }
}

Win32PnPFilteringEventManager::~Win32PnPFilteringEventManager() {
    if (!filtering_.empty()) {
        VX_ASSERT_FAILED("filtering clients are left");
    }
    if (!registrations_.empty()) {
        VX_ASSERT_FAILED("client registrations are left");
    }
    // Destroyed explicitly while the registrations and filtering clients still exist, since the
    // manager was given raw pointers to them.
    manager_.reset();
}

std::unique_ptr<Win32PnPFilteringEventManager>
Win32PnPFilteringEventManager::create(void* serviceStatusHandle) {
    return std::make_unique<Win32PnPFilteringEventManager>(
        createDeviceEventManager(serviceStatusHandle));
}

void Win32PnPFilteringEventManager::addClient(IPnPEventClient* client) {
    VX_LOG(Logger::Info) << "adding a client";
    ScopedLock guard(mapLock_);
    const auto entries = client->interfaceGuids();
    if (entries.empty()) {
        VX_ASSERT_FAILED("!entries.empty()");
        return;
    }
    for (const auto& entry : entries) {
        auto registration = std::make_unique<SingleUuidEventClient>(client, entry);
        // Stays valid after the move into the list, even when the vector grows, because the
        // registration itself is on the heap.
        SingleUuidEventClient* added = registration.get();
        {
            ScopedLock listGuard(registrationsLock_);
            registrations_.push_back(std::move(registration));
        }
        const auto found = filtering_.find(entry.interfaceGuid);
        if (found != filtering_.end()) {
            found->second->addPlainClient(added);
        } else if (manager_) {
            manager_->addClient(added);
        }
    }
}

void Win32PnPFilteringEventManager::removeClient(IPnPEventClient* client) {
    VX_LOG(Logger::Info) << "removing a client";
    ScopedLock guard(mapLock_);
    for (const auto& entry : client->interfaceGuids()) {
        // The entries are asked for anew, so the client must report the same classes and events as
        // when it was added; an entry that matches no registration is skipped.
        const EquivalentProxy proxy(client, entry);
        std::unique_ptr<SingleUuidEventClient> registration;
        {
            ScopedLock listGuard(registrationsLock_);
            for (auto it = registrations_.begin(); it != registrations_.end(); ++it) {
                if ((*it)->isEquivalent(proxy)) {
                    // Taken out of the list but kept alive until the end of this pass, so that the
                    // calls below still get a valid pointer. One match is removed per entry: a
                    // client added twice with the same entry keeps one registration after one
                    // removal.
                    registration = std::move(*it);
                    registrations_.erase(it);
                    break;
                }
            }
        }
        if (!registration) {
            continue;
        }
        const auto found = filtering_.find(entry.interfaceGuid);
        if (found != filtering_.end()) {
            // A registration made before the class's first filter is held by the device event
            // manager; removing it from the filtering client alone would leave it there.
            found->second->removePlainClient(registration.get());
        }
        if (manager_) {
            manager_->removeClient(registration.get());
        }
    }
}

bool Win32PnPFilteringEventManager::handleDeviceEvent(std::uint32_t eventType, void* eventData) {
    // Without a manager nobody can object, so the event is answered with true.
    return manager_ ? manager_->handleDeviceEvent(eventType, eventData) : true;
}

void Win32PnPFilteringEventManager::addFilteredClient(IPnPFilteredClient* filter) {
    VX_LOG(Logger::Info) << "adding a filter";
    ScopedLock guard(mapLock_);
    for (const auto& guid : filter->filteredGuids()) {
        const auto found = filtering_.find(guid);
        if (found != filtering_.end()) {
            // The filtering client of this class was handed to the manager when it was created, so
            // a further filter needs no second registration.
            found->second->addFilter(filter);
            continue;
        }
        auto added = std::make_unique<FilteringClient>(guid, filter);
        // Taken before the move below, which leaves the unique_ptr empty.
        FilteringClient* client = added.get();
        filtering_.emplace(guid, std::move(added));
        if (manager_) {
            manager_->addClient(client);
        }
    }
}

void Win32PnPFilteringEventManager::removeFilteredClient(IPnPFilteredClient* filter) {
    VX_LOG(Logger::Info) << "removing a filter";
    ScopedLock guard(mapLock_);
    for (const auto& guid : filter->filteredGuids()) {
        const auto found = filtering_.find(guid);
        if (found == filtering_.end()) {
            continue;
        }
        found->second->removeFilter(filter);
        if (!found->second->inUse()) {
            // The manager must let go of the filtering client before the erase destroys it. While
            // it is still in use, it stays both in the map and with the manager.
            if (manager_) {
                manager_->removeClient(found->second.get());
            }
            filtering_.erase(found);
        }
    }
}

} // namespace vx::sys::win32
