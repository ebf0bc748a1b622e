/*
 * Routes device-change notifications to interface handlers kept in a map by class GUID. Adding a
 * client creates the handlers for its classes as needed, and removing the last client of a class
 * destroys that handler. Arrivals and removals carry a class and go to one handler, while a
 * removal query carries only a device handle and is put to all of them.
 */
#include "core/platform/pnp/BasePnPDeviceManager.h"

#include "core/platform/pnp/BroadcastBlocks.h"

namespace vx::sys::win32 {

namespace dev = os::devices;

BasePnPDeviceManager::BasePnPDeviceManager(const RegisterNotification& registerNotification,
                                           const OpenDevice& openDevice)
    : Logger::Logged("BasePnPDeviceManager"), registerNotification_(registerNotification),
      openDevice_(openDevice) {}

BasePnPDeviceManager::~BasePnPDeviceManager() {
    // Taking the lock lets a dispatch under way on another thread finish before its handlers are
    // destroyed.
    ScopedLock guard(lock_);
    handlers_.clear();
}

void BasePnPDeviceManager::addClient(IPnPEventClient* client) {
    VX_LOG(Logger::Verbose) << "adding a client";
    // The client is asked for its classes before the lock is taken, so this call into it runs
    // outside the lock.
    const auto entries = client->interfaceGuids();
    ScopedLock guard(lock_);
    for (const auto& entry : entries) {
        auto found = handlers_.find(entry.interfaceGuid);
        if (found == handlers_.end()) {
            found = handlers_
                        .emplace(entry.interfaceGuid,
                                 std::make_unique<PnPInterfaceGuidEventHandler>(
                                     entry.interfaceGuid, registerNotification_, openDevice_))
                        .first;
        }
        found->second->addClient(client, entry.events);
    }
}

void BasePnPDeviceManager::removeClient(IPnPEventClient* client) {
    VX_LOG(Logger::Verbose) << "removing a client";
    // The client must still name the classes it was added with: only the handlers of the classes
    // listed now are told to forget it.
    const auto entries = client->interfaceGuids();
    ScopedLock guard(lock_);
    for (const auto& entry : entries) {
        const auto found = handlers_.find(entry.interfaceGuid);
        if (found == handlers_.end()) {
            continue;
        }
        found->second->removeClient(client);
        // A handler lives only as long as it has clients; the next addClient for the class builds
        // a new one.
        if (!found->second->hasClients()) {
            handlers_.erase(found);
        }
    }
}

bool BasePnPDeviceManager::handleDeviceEvent(std::uint32_t eventType, void* eventData) {
    switch (eventType) {
    case dev::DbtDeviceArrival:
    case dev::DbtDeviceRemoveComplete: {
        const bool arrival = eventType == dev::DbtDeviceArrival;
        VX_LOG(Logger::Debug) << (arrival ? "device arrival" : "device removal");
        const auto event = readInterfaceBlock(eventData);
        if (!event) {
            return true;
        }
        ScopedLock guard(lock_);
        const auto found = handlers_.find(event->interfaceGuid);
        if (found != handlers_.end()) {
            if (arrival) {
                found->second->onArrival(event->interfaceGuid, event->path);
            } else {
                found->second->onRemoval(event->interfaceGuid, event->path);
            }
        }
        return true;
    }
    case dev::DbtDeviceQueryRemove: {
        VX_LOG(Logger::Debug) << "device removal query";
        const auto handle = readHandleBlock(eventData);
        if (!handle) {
            return true;
        }
        ScopedLock guard(lock_);
        bool allowed = true;
        for (auto& [guid, handler] : handlers_) {
            // The handler is called before allowed is tested, so a refusal does not cut the round
            // short. If the first answers false and the second true, both were asked and the
            // result is false.
            allowed = handler->queryRemoveByHandle(guid, *handle) && allowed;
        }
        return allowed;
    }
    default:
        return true;
    }
}

} // namespace vx::sys::win32
