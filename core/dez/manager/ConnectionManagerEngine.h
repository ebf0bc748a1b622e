#pragma once
// The connection manager's thread. It runs the pairing logic: first every available viewer is
// paired (Starting), then commands and queued provider events are handled until a stop command
// runs (Running); commands come first. On the way out every pairing is dropped.
//
// The engine stays subscribed to the logic's sources for its whole life, so provider events are
// queued from construction on, also before the thread starts.

#include "core/dez/manager/ConnectionManager.h"
#include "core/dez/manager/ConnectionManagerImpl.h"
#include "core/dez/manager/ProviderEventQueue.h"
#include "core/sys/engines/CommandQueue.h"
#include "core/sys/libutils/event/Forwarder.h"
#include "core/sys/threads/Flag.h"
#include "core/sys/threads/Thread.h"

#include <atomic>

namespace vx::dez::connectionManager {

class ConnectionManagerEngine : public sys::Thread {
public:
    explicit ConnectionManagerEngine(ConnectionManagerImpl& logic);
    ~ConnectionManagerEngine() override;

    State state() const { return state_.load(); }
    // Any thread; raised on every change of the state.
    sys::IWaitable& stateChanged() { return stateChanged_; }
    // Engine thread only (the stop command).
    void setState(State state);

    sys::CommandQueue& commands() { return commands_; }
    sys::EventTemplate<Event>::Source& events() { return events_; }
    sys::EventTemplate<StateEvent>::Source& stateEvents() { return stateEvents_; }

protected:
    void run() override;

private:
    void runCommands();
    void handleProviderEvents();
    void runningLoop();

    ConnectionManagerImpl& logic_;
    std::atomic<State> state_{State::Stopped};
    sys::AutoFlag stateChanged_{false};
    sys::DeriveAndForwardEvent<sys::EventTemplate<Event>::Source, Event> events_;
    sys::EventTemplate<StateEvent>::Source stateEvents_;
    ProviderEventQueue providerEvents_;
    sys::CommandQueue commands_{"ConnectionManager"};
};

} // namespace vx::dez::connectionManager
