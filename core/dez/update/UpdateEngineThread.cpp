/*
 * Runs the engine thread, whose loop does the first kind of work that is ready in each pass:
 * commands, then one viewer event, a due render, a pending update, and last one update operation.
 * With nothing to do it sleeps on the three queues until one fills or the logic's next deadline
 * passes. The logic belongs to this thread, and the state goes into an atomic for readers
 * elsewhere. A stop command merely sets Stopping; the loop ends at its next check, and the cleanup
 * in run() comes before Stopped is published.
 */
#include "core/dez/update/UpdateEngineThread.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <exception>

namespace vx::dez::update {

using updateEngine::Command;
using updateEngine::State;

std::string updateEngine::stateName(State state) {
    static const char* const names[] = {"Initializing", "Starting", "Running",  "Idle",
                                        "Pausing",      "Paused",   "Stopping", "Stopped"};
    // The table follows the enum's order, and the unsigned value needs one bound check: 7 gives
    // "Stopped", 8 gives the text "8".
    const auto value = static_cast<std::uint32_t>(state);
    return value < 8 ? names[value] : std::to_string(value);
}

UpdateEngineThread::UpdateEngineThread(const sys::Identity* parent, const sys::Clock& clock)
    : sys::Identity("UpdateEngineThread", sys::Identity::contextOf(parent), parent),
      sys::Logger::Logged("UpdateEngineThread", sys::Identity::contextOf(parent)),
      logic_(std::make_unique<UpdateEngineLogic>(parent, clock)) {}

UpdateEngineThread::~UpdateEngineThread() {
    logic_.reset();
}

void UpdateEngineThread::changeState(State state) {
    // A relaxed load is enough here, since the engine thread is the only writer of the published
    // state.
    const State old = published_.load(std::memory_order_relaxed);
    if (old == state)
        return;
    VX_LOG(sys::Logger::Verbose) << "state " << updateEngine::stateName(old) << " -> "
                                 << updateEngine::stateName(state);
    // Stored before setState(), so code that reacts to that call already reads the new state from
    // currentState().
    published_.store(state, std::memory_order_release);
    setState(state);
}

void UpdateEngineThread::run() {
    waits_.clear();
    waits_.add(updateOps_.getNotEmptyWaitable());
    waits_.add(ring().getNotEmptyWaitable());
    waits_.add(viewerEvents_.getNotEmptyWaitable());
    changeState(State::Idle);
    try {
        logic_->resetClock();
        loop();
        VX_LOG(sys::Logger::Info) << "update engine thread ends";
        if (!updateOps_.isEmpty())
            VX_LOG(sys::Logger::Warn) << updateOps_.size() << " update operations left unapplied";
        // Skipped when the loop throws; the cleanup below runs on both paths, so a failed engine
        // still reaches Stopped.
        logic_->flushPending();
    } catch (...) {
        VX_LOG(sys::Logger::Fatal) << "update engine failed: " << sys::describeCurrentException();
    }
    // Viewers left registered after a failure must neither keep calling into this object nor
    // keep the views that die with its logic (a control would hand them to its next window).
    logic_->detachViewers();
    unsubscribeAll();
    VX_LOG(sys::Logger::Info) << "update engine stopped";
    changeState(State::Stopped);
}

void UpdateEngineThread::unsubscribeAll() {
    for (ICanvasViewer* viewer : subscribed_)
        viewer->removeHandler(&viewerEvents_);
    subscribed_.clear();
}

void UpdateEngineThread::loop() {
    if (currentState() == State::Stopping)
        return;
    do {
        pass();
    } while (currentState() != State::Stopping);
}

// Each branch returns after its work, so a newly queued command or a stop is noticed before the
// next event, render or operation.
void UpdateEngineThread::pass() {
    if (!ring().isEmpty()) {
        // Commands queued behind a stop still run in this pass.
        while (!ring().isEmpty()) {
            const Command command = ring().getFirst();
            // The slot is freed only after the command has run, so the ring does not look empty
            // while one is being carried out.
            executeCommand(command);
            ring().Remove();
        }
        return;
    }
    ViewerEventQueue::Entry entry;
    if (viewerEvents_.take(entry)) {
        logic_->handleViewerEvent(static_cast<const ICanvasViewer*>(entry.source), entry.event);
        return;
    }
    if (logic_->isRenderDue()) {
        logic_->render();
        return;
    }
    if (logic_->promotePendingUpdate())
        return;
    // Operations stay queued while a render is requested, so later changes do not slip into that
    // frame. One for which the logic returns false stays first in the queue and is offered again
    // in a later pass.
    if (!logic_->isRenderRequested() && !updateOps_.isEmpty()) {
        if (logic_->applyUpdateOp(updateOps_.getFirst())) {
            updateOps_.Remove();
            updateRunState();
            logic_->checkForcedUpdate();
            return;
        }
    }
    // A negative result means no deadline: -1 becomes WaitForever, 5 a timeout of 5. A stop
    // arrives through the ring, so it ends even an endless wait.
    const std::int32_t wakeUp = logic_->nextWakeUp();
    waits_.waitForAny(wakeUp < 0 ? sys::WaitForever : static_cast<std::uint32_t>(wakeUp));
}

void UpdateEngineThread::executeCommand(const Command& command) {
    // Relies on the viewer commands being numbered without gaps, 3 to 6. The null check precedes
    // the claim, so a refused command leaves its ticket pending and the caller's giveUp() reports
    // it withdrawn.
    const bool needsViewer =
        command.kind >= Command::AddViewer && command.kind <= Command::SendToViewer;
    if (needsViewer && command.viewer == nullptr) {
        VX_LOG(sys::Logger::Error) << "engine command " << command.kind << " without a viewer";
        return;
    }
    if (command.ticket && !command.ticket->claim()) {
        VX_LOG(sys::Logger::Info) << "engine command " << command.kind
                                  << " skipped: its caller gave up waiting for it";
        return;
    }
    switch (command.kind) {
    case Command::Pause:
        changeState(State::Pausing);
        break;
    case Command::Start:
        changeState(State::Starting);
        break;
    case Command::Stop:
        changeState(State::Stopping);
        break;
    case Command::AddViewer:
        // A viewer added twice is subscribed once, though its placement still reaches the logic.
        // Subscribing first means that events raised during addViewer() are not missed.
        if (subscribed_.insert(command.viewer).second)
            command.viewer->addHandler(&viewerEvents_);
        logic_->addViewer(command.viewer, command.placement);
        updateRunState();
        break;
    case Command::MoveViewer:
        logic_->moveViewer(command.viewer, command.placement);
        updateRunState();
        break;
    case Command::RemoveViewer:
        removeViewer(command.viewer);
        break;
    case Command::SendToViewer:
        logic_->sendToViewer(command.viewer, command.message);
        break;
    default:
        VX_LOG(sys::Logger::Error) << "unknown engine command " << command.kind;
        break;
    }
    // settle() fails when giveUp() moved the claimed ticket to Abandoned during the switch. Only
    // an added viewer is undone; a move or a message stays in effect.
    if (command.ticket && !command.ticket->settle() && command.kind == Command::AddViewer) {
        // No canvas holds the viewer: its owner was told it was not added.
        VX_LOG(sys::Logger::Warn) << "a viewer added after its caller gave up is removed again";
        removeViewer(command.viewer);
    }
}

void UpdateEngineThread::removeViewer(ICanvasViewer* viewer) {
    logic_->removeViewer(viewer);
    // The viewer's events go last: an owner that finds the engine no longer subscribed may free
    // the viewer at once, so nothing here touches it afterwards.
    if (subscribed_.erase(viewer) != 0) {
        // Unsubscribing precedes forget(), so the viewer cannot queue another event after its old
        // ones are dropped.
        viewer->removeHandler(&viewerEvents_);
        viewerEvents_.forget(viewer);
    }
    updateRunState();
}

// Settles the state by whether the logic is running. Starting lasts until the next viewer change
// or applied operation calls this, while Pausing and Stopping are left alone, so removing a viewer
// during a stop cannot revive the loop.
void UpdateEngineThread::updateRunState() {
    const bool running = logic_->isRunning();
    switch (currentState()) {
    case State::Starting:
        changeState(running ? State::Running : State::Idle);
        break;
    case State::Running:
        if (!running)
            changeState(State::Idle);
        break;
    case State::Idle:
        if (running)
            changeState(State::Running);
        break;
    default:
        break;
    }
}

} // namespace vx::dez::update
