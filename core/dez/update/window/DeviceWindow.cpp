/*
 * Turns viewer calls into commands for a dispatcher thread and reports failures as false instead
 * of exceptions. Configuration calls go through synchronous(), which queues the command and waits
 * for the dispatcher; the frame, idle and message calls stop at queue(). Events come back through
 * handle(). Construction subscribes to the dispatcher, and destruction unsubscribes, sends a stop
 * and waits for it within a bound.
 */
#include "core/dez/update/window/DeviceWindow.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

namespace vx::dez::update {

DeviceWindow::DeviceWindow(std::unique_ptr<DeviceWindowStrategy> strategy,
                           std::unique_ptr<sys::ICommandQueue> commandQueue,
                           std::uint32_t callBoundUs)
    : sys::Identity("DeviceWindowController", strategy->getContext(), strategy.get()),
      sys::Logger::Logged("DeviceWindowController", strategy->getContext()),
      DeviceWindowTypes::Controller(
          std::make_unique<DeviceWindowDispatcher>(std::move(strategy), std::move(commandQueue))),
      callBoundUs_(callBoundUs) {
    setEngineEndBound(callBoundUs_);
    dispatcher().EventSource::addHandler(this);
}

DeviceWindow::~DeviceWindow() {
    // Unsubscribes before anything else, so that no event is passed on through a window being
    // destroyed.
    dispatcher().EventSource::removeHandler(this);
    Command stop;
    stop.kind = Command::Stop;
    if (!synchronous(stop))
        VX_LOG(sys::Logger::Error) << "the dispatcher took no stop command";
    std::uint64_t waited = 0;
    while (dispatcherState() != State::Stopped) {
        DeviceWindowTypes::StateEvent event;
        // Takes out all waiting state events; what counts is the current state, read again
        // afterwards.
        while (takeStateEvent(event)) {
        }
        if (dispatcherState() == State::Stopped)
            break;
        if (waited >= callBoundUs_) {
            // The controller's release waits the same bound once more, then abandons it.
            VX_LOG(sys::Logger::Error)
                << "the dispatcher did not stop within " << callBoundUs_ / 1000 << " ms";
            break;
        }
        try {
            waitForEvent(SliceUs, SliceUs);
        } catch (const sys::Exception& error) {
            // The thread has ended without reporting it; the controller joins it.
            VX_LOG(sys::Logger::Error)
                << "waiting for the dispatcher to stop: " << sys::toNarrow(error.message());
            break;
        }
        // Counts slices, not measured time: with the default bound of 2000000 and slices of
        // 200000, the loop waits at most ten times.
        waited += SliceUs;
    }
}

DeviceWindowDispatcher& DeviceWindow::dispatcher() {
    // The cast holds because the constructor gives the controller a DeviceWindowDispatcher as its
    // engine.
    return static_cast<DeviceWindowDispatcher&>(engine());
}

deviceWindow::State DeviceWindow::dispatcherState() {
    return dispatcher().currentState();
}

void DeviceWindow::handle(const sys::EventTemplate<canvasViewer::Event>::Source*,
                          const canvasViewer::Event& event) {
    canvasViewer::Event own = event;
    own.source = this;
    notify(own);
}

bool DeviceWindow::queue(const Command& command) {
    try {
        if (sendCommand(command, callBoundUs_, SliceUs))
            return true;
        VX_LOG(sys::Logger::Error) << "command of kind " << command.kind << " not queued within "
                                   << callBoundUs_ / 1000 << " ms";
    } catch (const sys::Exception& error) {
        VX_LOG(sys::Logger::Error) << "command of kind " << command.kind
                                   << " not queued: " << sys::toNarrow(error.message());
    }
    return false;
}

bool DeviceWindow::synchronous(Command command) {
    // Shared with the command, because this call may give up while the command is still queued;
    // the dispatcher can then set the flag after this function has returned.
    const auto failed = std::make_shared<std::atomic<bool>>(false);
    command.failed = failed;
    if (!queue(command))
        return false;
    try {
        // Waits for the whole queue, not just this command, so renders queued earlier have to be
        // carried out first.
        if (!waitControlFifoEmpty(callBoundUs_, SliceUs)) {
            VX_LOG(sys::Logger::Error)
                << "command of kind " << command.kind << " not carried out within "
                << callBoundUs_ / 1000 << " ms: the dispatcher is stuck";
            return false;
        }
    } catch (const sys::Exception& error) {
        // The dispatcher has ended: nothing reads the command any more.
        VX_LOG(sys::Logger::Error) << "command of kind " << command.kind
                                   << " not carried out: " << sys::toNarrow(error.message());
        return false;
    }
    return !failed->load();
}

bool DeviceWindow::setPlacement(const CanvasPlacement& placement) {
    Command command;
    command.kind = Command::SetPlacement;
    command.placement = placement;
    return synchronous(command);
}

bool DeviceWindow::addSurface(std::uint8_t id, const sys::Surface* view) {
    if (id == NoSurface) {
        VX_LOG(sys::Logger::Warn) << "surface id 255 refused";
        return false;
    }
    Command command;
    command.kind = Command::AddSurface;
    command.number = id;
    // Only the pointer goes into the command, so the view must stay alive as long as the strategy
    // may read it.
    command.surface = view;
    return synchronous(command);
}

bool DeviceWindow::removeSurface(std::uint8_t id) {
    if (id == NoSurface) {
        VX_LOG(sys::Logger::Warn) << "removal of surface id 255 refused";
        return false;
    }
    Command command;
    command.kind = Command::RemoveSurface;
    command.number = id;
    return synchronous(command);
}

bool DeviceWindow::setCanvasState(const sys::CompositionMap& composition) {
    Command command;
    command.kind = Command::SetCanvasState;
    // Copied, since the command can outlast a call that gave up waiting; the shared pointer keeps
    // copies of the command from copying the map again.
    command.canvasState = std::make_shared<const sys::CompositionMap>(composition);
    return synchronous(command);
}

bool DeviceWindow::render(std::uint32_t frameNumber, const sys::DamageMap& damage,
                          const FrameInfo& info) {
    Command command;
    command.kind = Command::Render;
    command.number = frameNumber;
    command.damage = std::make_shared<const sys::DamageMap>(damage);
    command.frame = info;
    // True means only that the frame was queued. The caller may change its damage map at once, as
    // the command holds its own copy.
    return queue(command);
}

bool DeviceWindow::signalIdle() {
    Command command;
    command.kind = Command::SignalIdle;
    return queue(command);
}

bool DeviceWindow::deliverMessage(const CanvasMessage& message) {
    Command command;
    command.kind = Command::DeliverMessage;
    command.message = message;
    return queue(command);
}

} // namespace vx::dez::update
