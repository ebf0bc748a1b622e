#pragma once
// The events that carry connection and display changes from the connection media and the
// device-manager components through the strategy to the viewers. All are values: copied when
// posted or queued; copies of a device notification share its flags.

#include "core/manager/nazo/NazoId.h"
#include "core/sys/threads/Flag.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::nazo {

// A display became available or unavailable, or the client holding its adapter changed.
struct NazoAvailabilityEvent {
    enum Kind : std::int32_t {
        Available = 1,
        ClientAttached = 2,
        ClientDetached = 3,
        Unavailable = 4
    };

    static NazoAvailabilityEvent available(const std::string& id) { return {Available, id, {}}; }
    static NazoAvailabilityEvent clientAttached(const std::string& id, const std::string& client) {
        return {ClientAttached, id, client};
    }
    static NazoAvailabilityEvent clientDetached(const std::string& id) {
        return {ClientDetached, id, {}};
    }
    static NazoAvailabilityEvent unavailable(const std::string& id) {
        return {Unavailable, id, {}};
    }

    std::int32_t kind = Available;
    // The NazoId text form.
    std::string id;
    // ClientAttached only; empty for the other kinds.
    std::string client;
};

// A component reports that a display of one of its adapters appeared or went away.
struct NazoNotificationEvent {
    enum Kind : std::int32_t { Appeared = 0, Gone = 1 };

    std::int32_t kind = Appeared;
    NazoId id;
};

// A connection (an adapter reached through one medium) appeared, is going away or was released.
struct DeviceNotificationEvent {
    enum Kind : std::int32_t {
        // Raised by a medium, re-raised by the Nazo manager under the full connection name.
        Arrived = 0,
        // Raised by a medium; removalFlag, when set, is raised once the connection is released.
        Leaving = 1,
        // Raised by a component when the last user of the connection's device let it go.
        Released = 2,
        // The current-generation component's own state changes, passed on unchanged.
        Lost = 3,
        Restored = 4,
    };

    std::string connectionName;
    std::int32_t kind = Arrived;
    std::shared_ptr<sys::Flag> removalFlag;
    // Raised after the event was handled and every component refreshed.
    std::shared_ptr<sys::Flag> completionFlag;
};

} // namespace vx::nazo
