#pragma once
// The connection manager's public side: owns the pairing logic and its engine thread, posts the
// callers' commands and passes the engine's events on to outside handlers.

#include "core/dez/manager/ConnectionManager.h"
#include "core/dez/manager/ConnectionManagerEngine.h"
#include "core/dez/manager/ConnectionManagerImpl.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/libutils/event/Forwarder.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/threads/CriticalSection.h"

#include <cstdint>
#include <memory>

namespace vx::dez::connectionManager {

class ConnectionManagerController : public ConnectionManager, public virtual sys::Logger::Logged {
public:
    static constexpr std::uint32_t JoinSliceUs = 5000000;
    // How long the destructor waits for the thread, as long as any engine's controller does.
    static constexpr std::uint64_t EndBoundUs = 30000000;

    ConnectionManagerController(std::unique_ptr<ConnectionManagerImpl> logic,
                                std::uint32_t waitLimit);
    // Stops, waits for the thread to end, then destroys the engine and the logic; a thread still
    // running after EndBoundUs is left both, with an error line.
    ~ConnectionManagerController() override;

    void start() override;
    void stop() override;
    void saveConnections() override;
    void reset(IConfigurationStore* store) override { post(store, true); }
    void setStore(IConfigurationStore* store) override { post(store, false); }

    sys::EventTemplate<Event>::Source& events() override { return events_; }
    sys::EventTemplate<StateEvent>::Source& stateEvents() override { return stateEvents_; }

private:
    void post(IConfigurationStore* store, bool reconnect);

    std::unique_ptr<ConnectionManagerImpl> logic_;
    std::unique_ptr<ConnectionManagerEngine> engine_;
    sys::DeriveAndForwardEvent<sys::EventTemplate<Event>::Source, Event> events_;
    sys::DeriveAndForwardEvent<sys::EventTemplate<StateEvent>::Source, StateEvent> stateEvents_;
    std::uint32_t waitLimit_;
    sys::CriticalSection lock_;
    // Null once stopped.
    sys::ICommandQueueWriter* writer_;
    bool threadStarted_ = false;
};

} // namespace vx::dez::connectionManager
