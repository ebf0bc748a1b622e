/*
 * Serves the viewer manager from a single loop and relays the manager's events to the controller.
 * Callers' records arrive in the ring, power changes in powerEvents_, and work posted through the
 * writer given to the manager in commands_. After the release flag is raised, run enters runOnce,
 * which hands ring records to execute; that makes the matching manager call and writes the answer
 * into the record, where the waiting caller finds it. The handle overloads pass events on, add to
 * them or queue them, depending on the type.
 */
#include "core/viewer/provider/ViewerProviderEngine.h"

#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/WaitableSet.h"
#include "core/viewer/device/DeviceManagerInterfaces.h"

namespace vx::viewer::nazo {

ViewerProviderEngine::ViewerProviderEngine(ViewerManagerFactory& managerFactory)
    : sys::Identity("ViewerProvider", nullptr), sys::Logger::Logged("ViewerProvider") {
    manager_ = managerFactory.create(*commands_.getWriter());
    // The other methods use manager_ without testing it, so a factory that returns nothing has to
    // end the construction here.
    if (!manager_)
        throw sys::InternalError("The viewer manager was not made", 0);
    manager_->sys::EventTemplate<NazoViewerEvent>::Source::addHandler(this);
    manager_->sys::EventTemplate<dez::ViewerProviderEvent>::Source::addHandler(this);
    manager_->sys::EventTemplate<NazoViewerProviderEvent>::Source::addHandler(this);
    manager_->sys::EventTemplate<sys::PowerChangeEvent>::Source::addHandler(this);
}

// Both queues are closed and emptied while the manager still exists, because the queued power
// changes call into it. The handlers stay registered until the queues are empty, so events raised
// by that last work are still relayed; the manager itself goes last.
ViewerProviderEngine::~ViewerProviderEngine() {
    manager_->detachViewers();
    commands_.close();
    runPosted(commands_, true);
    powerEvents_.close();
    runPosted(powerEvents_, true);
    manager_->sys::EventTemplate<dez::ViewerProviderEvent>::Source::removeHandler(this);
    manager_->sys::EventTemplate<NazoViewerProviderEvent>::Source::removeHandler(this);
    manager_->sys::EventTemplate<sys::PowerChangeEvent>::Source::removeHandler(this);
    manager_->sys::EventTemplate<NazoViewerEvent>::Source::removeHandler(this);
    manager_.reset();
}

void ViewerProviderEngine::handle(const sys::EventTemplate<dez::ViewerProviderEvent>::Source*,
                                  const dez::ViewerProviderEvent& event) {
    sys::EventTemplate<dez::ViewerProviderEvent>::Source::notify(event);
}

void ViewerProviderEngine::handle(const sys::EventTemplate<NazoViewerProviderEvent>::Source*,
                                  const NazoViewerProviderEvent& event) {
    sys::EventTemplate<NazoViewerProviderEvent>::Source::notify(event);
}

void ViewerProviderEngine::handle(const sys::EventTemplate<NazoViewerEvent>::Source*,
                                  const NazoViewerEvent& event) {
    if (event.kind == NazoViewerEvent::MonitorModeRestricted)
        sys::EventTemplate<NazoViewerEvent>::Source::notify(annotateModeRestricted(event));
    else
        sys::EventTemplate<NazoViewerEvent>::Source::notify(event);
}

void ViewerProviderEngine::handle(const sys::EventTemplate<sys::PowerChangeEvent>::Source*,
                                  const sys::PowerChangeEvent& event) {
    if (event.type == sys::PowerChangeEvent::Suspend) {
        // Not posted like the others, because a posted call would let this handler return before
        // the manager had dealt with the suspend.
        sys::EventTemplate<sys::PowerChangeEvent>::Source::notify(event);
        return;
    }
    // With 99 waiting, one more is accepted and makes 100; with 100 waiting, the event is logged
    // and dropped.
    if (queuedPowerEvents_.load() >= PowerQueueLimit) {
        VX_LOG(sys::Logger::Warn) << "power event " << event.type << " dropped: " << PowerQueueLimit
                                  << " are waiting";
        return;
    }
    // Counted before the post: the thread may run the functor at once, and its decrement would
    // otherwise come first and take the count below zero.
    ++queuedPowerEvents_;
    // The functor holds its own copy of the event, as the reference ends with this call. It gives
    // its place back before calling the manager, so a throwing handler cannot leave the count too
    // high.
    powerEvents_.post(sys::FunctorCommand::create([this, event] {
        --queuedPowerEvents_;
        manager_->handlePowerChange(event);
    }));
}

// Looks among the held viewers for one whose id has the same name but another index, and puts that
// one's monitor name into secondText. If the event's viewer has index 0, a held viewer of equal
// name and index 1 matches, while the viewer itself is passed over because its index is equal. The
// first match wins; without one the event goes out as it came.
NazoViewerEvent ViewerProviderEngine::annotateModeRestricted(const NazoViewerEvent& event) {
    NazoViewerEvent annotated = event;
    const NazoId own = NazoId::fromString(manager_->describeViewer(event.viewer).name);
    for (const std::string& text : manager_->acquiredViewers()) {
        const ViewerDescription other = manager_->describeViewerByName(text);
        const NazoId otherId = NazoId::fromString(other.name);
        if (otherId.name() == own.name() && otherId.index() != own.index()) {
            annotated.secondText = other.monitor.name;
            break;
        }
    }
    return annotated;
}

void ViewerProviderEngine::run() {
    setState(ViewerProviderState::Initializing);
    try {
        sys::WaitableSet start;
        start.add(released_);
        start.waitForAny(sys::WaitForever);
        // The first pass only changes the state to Running. The next one enters runOnce, which
        // comes back when a command has changed the state, and a Stopping state then ends this
        // loop too.
        while (getState() != ViewerProviderState::Stopping) {
            if (getState() == ViewerProviderState::Initializing)
                setState(ViewerProviderState::Running);
            else
                runOnce();
        }
    } catch (...) {
        // Set before the rethrow, so the state reads Stopped whether the thread ends normally or
        // by an exception.
        setState(ViewerProviderState::Stopped);
        throw;
    }
    setState(ViewerProviderState::Stopped);
}

// The order is checked afresh after each step. Posted work from commands_ is taken one call at a
// time, so a long backlog there delays a power change or a caller by one call at most; the other
// two sources are emptied before the next check.
void ViewerProviderEngine::runOnce() {
    sys::WaitableSet waitables;
    waitables.add(ring().getNotEmptyWaitable());
    waitables.add(powerEvents_.getWaitable());
    waitables.add(commands_.getWaitable());
    while (getState() == ViewerProviderState::Running) {
        if (!powerEvents_.isEmpty())
            runPosted(powerEvents_, true);
        else if (!ring().isEmpty())
            runCommands();
        else if (!commands_.isEmpty())
            runPosted(commands_, false);
        else
            waitables.waitForAny(sys::WaitForever);
    }
}

// The try block sits inside the loop, so a call that throws does not keep the ones behind it from
// running. Nobody waits for posted work, which is why a failure ends in the log. An empty queue
// ends the loop even when all is set.
void ViewerProviderEngine::runPosted(sys::CommandQueue& queue, bool all) {
    do {
        try {
            if (!queue.runOne())
                return;
        } catch (...) {
            VX_LOG(sys::Logger::Error)
                << "A queued viewer command failed: " << sys::describeCurrentException();
        }
    } while (all);
}

void ViewerProviderEngine::runCommands() {
    // Tests the ring and not the state, so records queued behind a Stop are still carried out and
    // their callers are not left waiting.
    while (!ring().isEmpty()) {
        ViewerProviderCommand* command = ring().getFirst();
        if (command != nullptr) {
            try {
                execute(*command);
            } catch (...) {
                VX_LOG(sys::Logger::Error) << "Viewer provider command " << command->kind
                                           << " failed: " << sys::describeCurrentException();
                // Has to be stored before the record is removed, as the caller looks at it as soon
                // as the ring is empty.
                command->error = std::current_exception();
            }
        }
        // The record stays in the ring while it runs, because its removal is what lets the caller
        // go on. The command pointer must not be used after this, since the record may lie on that
        // caller's stack. A null entry is removed as well, or the loop would never end.
        ring().Remove();
    }
}

// Exceptions are left to runCommands. An unknown kind returns normally with the output fields at
// their initial values.
void ViewerProviderEngine::execute(ViewerProviderCommand& command) {
    switch (command.kind) {
    case ViewerProviderCommand::Stop:
        VX_LOG(sys::Logger::Info) << "Stop";
        setState(ViewerProviderState::Stopping);
        break;
    case ViewerProviderCommand::AcquireViewer:
        VX_LOG(sys::Logger::Debug) << "Acquire";
        if (command.configuration != nullptr)
            command.acquiredViewer = manager_->acquireViewer(*command.configuration);
        break;
    case ViewerProviderCommand::ReleaseViewer:
        VX_LOG(sys::Logger::Debug) << "Release";
        manager_->releaseViewer(command.acquiredViewer);
        break;
    case ViewerProviderCommand::DescribeViewer:
        command.description = command.queriedViewer != nullptr
                                  ? manager_->describeViewer(command.queriedViewer)
                                  : manager_->describeViewerByName(command.descriptionText);
        break;
    case ViewerProviderCommand::FindViewer:
        command.foundViewer = manager_->findViewer(command.queriedViewer);
        // Read here, so that the caller gets the answer without touching the viewer from its own
        // thread.
        command.flag = command.foundViewer != nullptr && command.foundViewer->isPersistentDisplay();
        break;
    case ViewerProviderCommand::DdcCiWrite:
    case ViewerProviderCommand::DdcCiRead: {
        // Here, on the thread that destroys viewers, the viewer cannot go during the call.
        INazoViewer* viewer = manager_->findViewer(command.queriedViewer);
        // Kept apart from flag, so that the caller can tell a viewer no longer held from a monitor
        // that refused the block.
        command.notFound = viewer == nullptr;
        if (viewer == nullptr)
            break;
        IDdcCiDisplayDevice& device = viewer->getDdcCiDisplayDevice();
        command.flag = command.kind == ViewerProviderCommand::DdcCiWrite
                           ? device.ddcCiWrite(command.ddcBlock, command.ddcLength)
                           : device.ddcCiRead(command.ddcBlock, command.ddcLength);
        break;
    }
    case ViewerProviderCommand::AvailableViewers:
        command.texts = manager_->availableViewers();
        break;
    case ViewerProviderCommand::AcquiredViewers:
        command.texts = manager_->acquiredViewers();
        break;
    case ViewerProviderCommand::GetViewerRotation:
        // notFound is handed over as an output argument and tells a real rotation from the value
        // returned for a viewer not held.
        command.intResult = manager_->getViewerRotation(command.queriedViewer, command.notFound);
        break;
    case ViewerProviderCommand::GetViewerRequestedRotation:
        command.intResult =
            manager_->getViewerRequestedRotation(command.queriedViewer, command.notFound);
        break;
    case ViewerProviderCommand::GetViewerCapabilities:
        command.capabilities = manager_->getViewerCapabilities(command.queriedViewer);
        break;
    case ViewerProviderCommand::CreateViewerConfiguration:
        command.createdConfiguration = manager_->createViewerConfiguration(command.queriedViewer);
        break;
    case ViewerProviderCommand::ApplyViewerConfiguration:
        if (command.appliedConfiguration != nullptr)
            manager_->applyViewerConfiguration(command.queriedViewer, *command.appliedConfiguration,
                                               command.notFound);
        break;
    case ViewerProviderCommand::PowerChange:
        // The controller sends this kind for Suspend alone; other power changes reach the same
        // manager method through powerEvents_.
        manager_->handlePowerChange(command.powerEvent);
        break;
    default:
        break;
    }
}

} // namespace vx::viewer::nazo
