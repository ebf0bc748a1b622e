/*
 * Turns calls from the canvas into commands for the engine thread and bounds how long the caller
 * waits for them. Additions, moves and removals go through synchronous(), which queues the command
 * and then waits for the control queue to empty; messages stop at queue(). When the wait for an
 * addition or move runs out, the ticket attached to the command settles whether it still counts as
 * done. Destruction stops the thread first and takes the relay down afterwards.
 */
#include "core/dez/update/UpdateEngine.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

namespace vx::dez::update {

using updateEngine::Command;
using updateEngine::State;

UpdateEngine::UpdateEngine(const sys::Identity* parent, std::uint32_t syncTimeoutUs)
    : sys::Identity("UpdateEngine", sys::Identity::contextOf(parent), parent),
      sys::Logger::Logged("UpdateEngine", sys::Identity::contextOf(parent)),
      UpdateEngineTypes::Controller(std::make_unique<UpdateEngineThread>(parent)),
      syncTimeoutUs_(syncTimeoutUs), relay_(getContext(), *this) {
    // The relay runs before it is registered, so the first event raised to it finds it started.
    relay_.start();
    thread().logic().addHandler(&relay_);
}

UpdateEngine::~UpdateEngine() {
    // The engine stops while the relay is still registered and running, so events raised as it
    // winds down can still be passed on.
    stop();
    thread().logic().removeHandler(&relay_);
    relay_.stop();
    drainStateEvents();
}

UpdateEngineThread& UpdateEngine::thread() {
    return static_cast<UpdateEngineThread&>(engine());
}

bool UpdateEngine::engineEnded() {
    return thread().currentState() == State::Stopped;
}

sys::FifoWriter<_UpdateOp>& UpdateEngine::getUpdateSink() {
    return thread().updateSink();
}

// A refusal and a sys::Exception both end as an error line and false, so callers need only test
// the result.
bool UpdateEngine::queue(const Command& command) {
    if (engineEnded()) {
        VX_LOG(sys::Logger::Error)
            << "engine command " << command.kind << " refused: the engine thread has ended";
        return false;
    }
    try {
        if (sendCommand(command, syncTimeoutUs_, SliceUs))
            return true;
        VX_LOG(sys::Logger::Error)
            << "engine command " << command.kind << " not queued: the engine takes no commands";
    } catch (const sys::Exception& error) {
        VX_LOG(sys::Logger::Error)
            << "engine command " << command.kind << ": " << sys::toNarrow(error.message());
    }
    return false;
}

bool UpdateEngine::synchronous(Command command, bool withdrawable) {
    // The ticket has to be in the command before it is queued; giveUp() is called on it below if
    // the wait runs out.
    if (withdrawable)
        command.ticket = std::make_shared<updateEngine::CommandTicket>();
    if (!queue(command))
        return false;
    try {
        // An emptied control queue is taken to mean that the command has been carried out.
        if (waitControlFifoEmpty(syncTimeoutUs_, SliceUs))
            return true;
    } catch (const sys::Exception& error) {
        VX_LOG(sys::Logger::Error)
            << "engine command " << command.kind << ": " << sys::toNarrow(error.message());
    }
    if (!command.ticket) {
        VX_LOG(sys::Logger::Error) << "engine command " << command.kind
                                   << " not carried out in time; the engine carries it out later";
        return false;
    }
    // The engine may finish between the end of the wait and this call; giveUp() then answers Done
    // and the caller still gets true.
    switch (command.ticket->giveUp()) {
    case updateEngine::CommandTicket::Outcome::Done:
        return true;
    case updateEngine::CommandTicket::Outcome::Withdrawn:
        VX_LOG(sys::Logger::Error)
            << "engine command " << command.kind << " not carried out in time; withdrawn";
        break;
    case updateEngine::CommandTicket::Outcome::Abandoned:
        VX_LOG(sys::Logger::Error)
            << "engine command " << command.kind << " not finished in time; the engine undoes it";
        break;
    }
    return false;
}

bool UpdateEngine::addViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) {
    Command command;
    command.kind = Command::AddViewer;
    command.viewer = viewer;
    command.placement = placement;
    return synchronous(command, true);
}

bool UpdateEngine::moveViewer(ICanvasViewer* viewer, const CanvasPlacement& placement) {
    Command command;
    command.kind = Command::MoveViewer;
    command.viewer = viewer;
    command.placement = placement;
    return synchronous(command, true);
}

bool UpdateEngine::removeViewer(ICanvasViewer* viewer) {
    Command command;
    command.kind = Command::RemoveViewer;
    command.viewer = viewer;
    // A removal carries no ticket: withdrawing it would leave the viewer registered with the
    // engine.
    return synchronous(command, false);
}

bool UpdateEngine::sendToViewer(ICanvasViewer* viewer, const CanvasMessage& message) {
    Command command;
    command.kind = Command::SendToViewer;
    command.viewer = viewer;
    command.message = message;
    return queue(command);
}

void UpdateEngine::drainStateEvents() {
    UpdateEngineTypes::StateEvent event;
    while (takeStateEvent(event)) {
    }
}

// Does nothing once the thread has ended, so the destructor can call it after an explicit stop.
void UpdateEngine::stop() {
    if (engineEnded())
        return;
    Command command;
    command.kind = Command::Stop;
    if (!queue(command))
        return;
    std::uint64_t waited = 0;
    while (true) {
        drainStateEvents();
        if (engineEnded())
            return;
        // Each round adds one slice, so 50 rounds of 200000 reach the StopTimeoutUs of 10000000.
        if (waited >= StopTimeoutUs) {
            VX_LOG(sys::Logger::Error) << "the engine thread did not stop in time";
            return;
        }
        try {
            waitForEvent(SliceUs, SliceUs);
        } catch (const sys::Exception& error) {
            // The thread has ended; its last state is read above.
            VX_LOG(sys::Logger::Verbose)
                << "waiting for the engine to stop: " << sys::toNarrow(error.message());
        }
        waited += SliceUs;
    }
}

} // namespace vx::dez::update
