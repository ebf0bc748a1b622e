/*
 * Runs the pairing logic as a small state machine on one thread. run() goes from Starting to
 * Running, a stop command sets Stopping, and Stopped ends the run. Commands and provider events
 * arrive through two queues, which runningLoop waits on together. Failures of commands and of
 * unpairing are logged and leave the thread running.
 */
#include "core/dez/manager/ConnectionManagerEngine.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/WaitableSet.h"

namespace vx::dez::connectionManager {

ConnectionManagerEngine::ConnectionManagerEngine(ConnectionManagerImpl& logic)
    : sys::Identity("ConnectionManager", nullptr), sys::Logger::Logged("ConnectionManager"),
      sys::Thread("ConnectionManager"), logic_(logic) {
    logic_.providerEventSource().addHandler(&providerEvents_);
    logic_.eventSource().addHandler(&events_);
}

ConnectionManagerEngine::~ConnectionManagerEngine() {
    logic_.eventSource().removeHandler(&events_);
    logic_.providerEventSource().removeHandler(&providerEvents_);
}

void ConnectionManagerEngine::setState(State state) {
    // The exchange stores the new state and yields the old one in a single step. Setting the same
    // state again publishes nothing and wakes nobody.
    const State previous = state_.exchange(state);
    if (previous == state)
        return;
    VX_LOG(sys::Logger::Info) << "state " << stateName(previous) << " -> " << stateName(state);
    stateEvents_.notify(StateEvent{previous, state});
    stateChanged_.raise();
}

void ConnectionManagerEngine::run() {
    setState(State::Starting);
    while (state() != State::Stopping) {
        if (state() == State::Starting) {
            try {
                // Failures of single viewers are handled inside; what is caught here concerns the
                // pairing as a whole. The engine still goes on to Running, so later events can
                // pair viewers.
                logic_.connectAll();
            } catch (...) {
                VX_LOG(sys::Logger::Error)
                    << "the first pairing failed: " << sys::describeCurrentException();
            }
            setState(State::Running);
        } else {
            runningLoop();
        }
    }
    // Commands that arrived behind the stop still run, so their waiting callers get an answer.
    // This comes before the pairings are dropped: a late save still finds them, and what a late
    // reset pairs is dropped below.
    runCommands();
    try {
        logic_.disconnectAll();
    } catch (...) {
        VX_LOG(sys::Logger::Error)
            << "dropping the pairings failed: " << sys::describeCurrentException();
    }
    setState(State::Stopped);
}

void ConnectionManagerEngine::runningLoop() {
    sys::WaitableSet waits;
    waits.add(commands_.getWaitable());
    waits.add(providerEvents_.notEmpty());
    while (state() == State::Running) {
        waits.waitForAny(sys::WaitForever);
        // When both queues hold something, the commands run in this round and the events are left
        // for a later one. If one of the commands was the stop, the loop ends without handling
        // those events.
        if (!commands_.isEmpty())
            runCommands();
        else
            handleProviderEvents();
    }
    waits.clear();
}

// A failing command is logged and the next one runs: the thread outlives every command.
void ConnectionManagerEngine::runCommands() {
    for (;;) {
        try {
            // False means the queue is empty. A stop command does not end this loop; the commands
            // behind it run as well.
            if (!commands_.runOne())
                return;
        } catch (...) {
            VX_LOG(sys::Logger::Error) << "a command failed: " << sys::describeCurrentException();
        }
    }
}

void ConnectionManagerEngine::handleProviderEvents() {
    ViewerProviderEvent event;
    while (providerEvents_.take(event)) {
        if (event.kind == ViewerProviderEvent::Available) {
            // A viewer announced before the start may be paired by connectAll and also have an
            // event queued here; connect then finds it paired and does nothing.
            logic_.connectReporting(event.viewerName);
        } else if (event.kind == ViewerProviderEvent::NotAvailable) {
            // Unlike connectReporting, disconnect lets its failures through, so they are caught
            // here and the remaining events are still handled.
            try {
                logic_.disconnect(event.viewerName);
            } catch (...) {
                VX_LOG(sys::Logger::Error) << "unpairing " << event.viewerName
                                           << " failed: " << sys::describeCurrentException();
            }
        }
    }
}

} // namespace vx::dez::connectionManager
