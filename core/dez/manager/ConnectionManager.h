#pragma once
// The connection manager as its owner sees it: pairs sources with viewers on a thread of its
// own ("ConnectionManager"). Every call of the pairing logic happens on that thread; callers
// post commands, the viewer provider's events are queued. Its events (the association lists,
// failed connects) and state changes are delivered on that thread.

#include "core/dez/IViewerProvider.h"
#include "core/dez/config/Configuration.h"
#include "core/dez/manager/ConnectionManagerEvent.h"
#include "core/dez/source/SourceProvider.h"
#include "core/sys/engines/StateChangeEvent.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>
#include <memory>

namespace vx::dez::connectionManager {

using StateEvent = sys::StateChangeEvent<State>;

class ConnectionManager {
public:
    ConnectionManager() = default;
    ConnectionManager(const ConnectionManager&) = delete;
    ConnectionManager& operator=(const ConnectionManager&) = delete;
    virtual ~ConnectionManager() = default;

    // Starts the thread and returns once it has made its first pairings and runs. Throws
    // InternalError when the thread fails or does not get there within the wait limit.
    virtual void start() = 0;
    // Posts the stop and closes the command path; does not wait. Later calls post nothing.
    virtual void stop() = 0;
    // Posts the saving of every live pairing; does not wait. Any thread.
    virtual void saveConnections() = 0;
    // Drop every pairing, take the store, pair again; waits until the thread has done it.
    virtual void reset(IConfigurationStore* store) = 0;
    // Take the store, keep the pairings; waits until the thread has taken it.
    // Both return at once after stop, and throw InternalError when the thread does not run the
    // command within the wait limit (the command is then abandoned and never applied). Never
    // call them from the manager's own thread.
    virtual void setStore(IConfigurationStore* store) = 0;

    virtual sys::EventTemplate<Event>::Source& events() = 0;
    virtual sys::EventTemplate<StateEvent>::Source& stateEvents() = 0;
};

// How long start, reset and setStore wait for the thread, in microseconds.
constexpr std::uint32_t DefaultWaitLimit = 60'000'000;

// The three are borrowed and must outlive the connection manager.
std::unique_ptr<ConnectionManager> create(ISourceProvider* sourceProvider,
                                          IViewerProvider* viewerProvider,
                                          IConfigurationStore* store,
                                          std::uint32_t waitLimit = DefaultWaitLimit);

} // namespace vx::dez::connectionManager
