/*
 * Acts as a single client for one interface class and passes its events on to many registrations,
 * after asking the filters. Arrivals that pass are kept in present_, from which a registration
 * added later gets its replay. Filters, registrations and present paths each have their own lock.
 * Where locks are nested, filtersLock_ comes before clientsLock_ and clientsLock_ before
 * presentLock_; new code must keep this order to avoid a deadlock. Filters and registrations are
 * held as plain pointers and must be removed before this object is destroyed.
 */
#include "core/platform/pnp/FilteringClient.h"

#include "core/platform/devinfo/GuidFunctions.h"
#include "core/sys/assert/Assert.h"
#include "core/sys/text/StringUtils.h"

#include <algorithm>

namespace vx::sys::win32 {

FilteringClient::FilteringClient(const GUID& interfaceGuid, IPnPFilteredClient* filter)
    : Logger::Logged("FilteringClient", guidText(interfaceGuid)), interfaceGuid_(interfaceGuid) {
    // All events are requested here, whatever the registrations want; each one's own mask is
    // applied when an event is passed on.
    addInterface(interfaceGuid, PnPAllEvents);
    if (filter == nullptr) {
        VX_ASSERT_FAILED("filter != nullptr");
        return;
    }
    addFilter(filter);
}

FilteringClient::~FilteringClient() {
    if (!filters_.empty()) {
        VX_ASSERT_FAILED("filters_.empty()");
    }
    if (!clients_.empty()) {
        VX_ASSERT_FAILED("clients_.empty()");
    }
}

void FilteringClient::addFilter(IPnPFilteredClient* filter) {
    VX_LOG(Logger::Info) << "adding a filter";
    if (filter == nullptr) {
        VX_ASSERT_FAILED("filter != nullptr");
        return;
    }
    {
        ScopedLock guard(presentLock_);
        // A new filter also judges the devices already present. Paths it refuses are forgotten, so
        // later registrations get no replay of them, but the current ones are sent no removal.
        present_.erase(std::remove_if(present_.begin(), present_.end(),
                                      [&](const std::string& path) {
                                          return !filter->allowArrival(interfaceGuid_, path);
                                      }),
                       present_.end());
    }
    ScopedLock guard(filtersLock_);
    filters_.push_back(filter);
}

void FilteringClient::removeFilter(IPnPFilteredClient* filter) {
    VX_LOG(Logger::Verbose) << "removing a filter";
    ScopedLock guard(filtersLock_);
    // An unknown filter is ignored, and one that was added twice loses one entry per call.
    const auto found = std::find(filters_.begin(), filters_.end(), filter);
    if (found != filters_.end()) {
        filters_.erase(found);
    }
}

void FilteringClient::addPlainClient(SingleUuidEventClient* registration) {
    VX_LOG(Logger::Info) << "adding a client";
    if (registration == nullptr) {
        VX_ASSERT_FAILED("registration != nullptr");
        return;
    }
    if (entries_.size() != 1) {
        VX_ASSERT_FAILED("entries_.size() == 1");
        return;
    }
    // The paths are copied under the locks and replayed after their release, so these onArrival
    // calls run without clientsLock_ or presentLock_ held.
    std::vector<std::string> replay;
    std::uint32_t events = 0;
    for (const auto& entry : registration->interfaceGuids()) {
        // Entries for other classes are skipped. If none matches, the registration is not stored
        // and events stays 0, so nothing is replayed.
        if (entry.interfaceGuid != interfaceGuid_) {
            continue;
        }
        ScopedLock clientsGuard(clientsLock_);
        // Adding the same registration again replaces its event mask instead of making a second
        // entry.
        clients_[registration] = entry.events;
        events = entry.events;
        ScopedLock presentGuard(presentLock_);
        replay = present_;
    }
    if ((events & PnPArrival) != 0) {
        for (const auto& path : replay) {
            registration->onArrival(interfaceGuid_, path);
        }
    }
}

void FilteringClient::removePlainClient(SingleUuidEventClient* registration) {
    VX_LOG(Logger::Info) << "removing a client";
    // Dispatch holds this lock too, so a removal from another thread waits for the event under
    // way; later events no longer find the registration.
    ScopedLock guard(clientsLock_);
    clients_.erase(registration);
}

bool FilteringClient::inUse() {
    // Both locks are held together so that the answer describes filters and registrations at one
    // moment.
    ScopedLock filtersGuard(filtersLock_);
    ScopedLock clientsGuard(clientsLock_);
    return !filters_.empty() || !clients_.empty();
}

bool FilteringClient::filtersLetThrough(FilterQuestion question, const char* event,
                                        const GUID& interfaceGuid, const std::string& devicePath) {
    ScopedLock guard(filtersLock_);
    for (auto* filter : filters_) {
        // The question is a pointer to allowArrival or allowRemoval. The first refusal decides and
        // later filters are not asked; with no filters everything passes.
        if (!(filter->*question)(interfaceGuid, devicePath)) {
            VX_LOG(Logger::Info) << "a filter holds back the " << event << " of " << devicePath;
            return false;
        }
    }
    return true;
}

void FilteringClient::onArrival(const GUID& interfaceGuid, const std::string& devicePath) {
    VX_LOG(Logger::Verbose) << "arrival of " << devicePath;
    if (!filtersLetThrough(&IPnPFilteredClient::allowArrival, "arrival", interfaceGuid, devicePath))
        return;
    // The lock spans both storing the path and the calls. A registration added meanwhile is thus
    // either in the map for the live call or finds the path in its replay, and does not get this
    // arrival twice.
    ScopedLock clientsGuard(clientsLock_);
    {
        ScopedLock presentGuard(presentLock_);
        present_.push_back(devicePath);
    }
    for (auto& [client, events] : clients_) {
        if ((events & PnPArrival) != 0) {
            client->onArrival(interfaceGuid, devicePath);
        }
    }
}

void FilteringClient::onRemoval(const GUID& interfaceGuid, const std::string& devicePath) {
    VX_LOG(Logger::Info) << "removal of " << devicePath;
    // A removal that is held back also leaves the path in present_, so a registration added later
    // still gets its arrival.
    if (!filtersLetThrough(&IPnPFilteredClient::allowRemoval, "removal", interfaceGuid, devicePath))
        return;
    ScopedLock clientsGuard(clientsLock_);
    for (auto& [client, events] : clients_) {
        if ((events & PnPRemoval) != 0) {
            client->onRemoval(interfaceGuid, devicePath);
        }
    }
    ScopedLock presentGuard(presentLock_);
    // The spelling may differ in case between arrival and removal: a removal of "USB#A" also takes
    // out a stored "usb#a".
    const auto found = std::find_if(present_.begin(), present_.end(), [&](const std::string& p) {
        return equalsIgnoreCase(p, devicePath);
    });
    if (found != present_.end()) {
        present_.erase(found);
    }
}

bool FilteringClient::onQueryRemove(const GUID& interfaceGuid, const std::string& devicePath) {
    VX_LOG(Logger::Info) << "removal query of " << devicePath;
    bool allowed = true;
    {
        ScopedLock guard(filtersLock_);
        for (auto* filter : filters_) {
            // A filter that returns false settles the query with the value it left in allowed,
            // which starts as true. Neither the remaining filters nor the registrations are asked
            // then.
            if (!filter->queryRemove(interfaceGuid, devicePath, allowed)) {
                return allowed;
            }
        }
    }
    ScopedLock clientsGuard(clientsLock_);
    for (auto& [client, events] : clients_) {
        // Registrations without the query bit count as agreeing, and the first refusal ends the
        // round.
        if ((events & PnPQueryRemove) != 0 && !client->onQueryRemove(interfaceGuid, devicePath)) {
            return false;
        }
    }
    return true;
}

} // namespace vx::sys::win32
