/*
 * Runs a device window's queued commands one after another on a single thread and turns each into
 * a call on the strategy. The loop in run takes side commands first, then the ring's first
 * command, which executeCommand hands to callStrategy and removes once it has been answered.
 * Events go the other way, from the strategy through handle to this dispatcher's own listeners. A
 * throw from a command is caught and logged, so the loop goes on until a Stop command has changed
 * the state.
 */
#include "core/dez/update/window/DeviceWindowDispatcher.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"
#include "core/sys/threads/WaitableSet.h"

#include <exception>
#include <string>

namespace vx::dez::update {

std::string deviceWindow::stateName(deviceWindow::State state) {
    static const char* const names[] = {"Initializing", "Running", "Stopping", "Stopped"};
    const auto value = static_cast<std::uint32_t>(state);
    // Tested before indexing, so a value past the table is answered as its number: 2 gives
    // "Stopping", 4 gives "4".
    return value < 4 ? names[value] : std::to_string(value);
}

namespace deviceWindowDispatcher {

// Runs the call and answers the text of any exception it threw; empty when it threw none.
template <class Call> bool failureOf(Call&& call, std::string& failure) {
    // When nothing is thrown, failure keeps whatever text it held before, so callers read it only
    // after a true answer.
    try {
        call();
        return false;
    } catch (...) {
        failure = sys::describeCurrentException();
    }
    return true;
}

} // namespace deviceWindowDispatcher

DeviceWindowDispatcher::DeviceWindowDispatcher(std::unique_ptr<DeviceWindowStrategy> strategy,
                                               std::unique_ptr<sys::ICommandQueue> sideQueue)
    : sys::Identity("DeviceWindowDispatcher", "", nullptr), sys::Logger::Logged(
                                                                "DeviceWindowDispatcher"),
      strategy_(std::move(strategy)), sideQueue_(std::move(sideQueue)) {
    strategy_->addHandler(this);
    strategy_->setContext(getContext());
}

DeviceWindowDispatcher::~DeviceWindowDispatcher() {
    sideQueue_.reset();
    // The thread released the strategy at its end, unless it never ran.
    releaseStrategy();
}

void DeviceWindowDispatcher::releaseStrategy() {
    // The pointer doubles as the mark that the release was done: after run has released the
    // strategy, the destructor's call returns here.
    if (!strategy_)
        return;
    strategy_->removeHandler(this);
    strategy_.reset();
}

void DeviceWindowDispatcher::handle(const sys::EventTemplate<canvasViewer::Event>::Source*,
                                    const canvasViewer::Event& event) {
    EventSource::notify(event);
}

void DeviceWindowDispatcher::changeState(deviceWindow::State state) {
    // Relaxed is enough, since changeState is called only from run and callStrategy, on the thread
    // that also does the storing.
    const State old = published_.load(std::memory_order_relaxed);
    if (old == state)
        return;
    VX_LOG(sys::Logger::Verbose) << "state " << deviceWindow::stateName(old) << " -> "
                                 << deviceWindow::stateName(state);
    // Stored before setState, so currentState already answers the new state while setState runs.
    published_.store(state, std::memory_order_release);
    setState(state);
}

void DeviceWindowDispatcher::run() {
    sys::Thread::setCurrentPriority(Priority);
    std::string failure;
    // A failed start does not end the thread. The loop still takes commands, so that each is
    // failed and removed and its sender gets an answer.
    started_ = !deviceWindowDispatcher::failureOf([this] { strategy_->start(); }, failure);
    if (!started_)
        VX_LOG(sys::Logger::Error) << "the strategy did not start: " << failure;
    sys::WaitableSet waits;
    waits.add(ring().getNotEmptyWaitable());
    waits.add(sideQueue_->getWaitable());
    while (currentState() != State::Stopping) {
        // Tested anew on each turn, which puts side work ahead of the next ring command. The loop
        // ends right after a Stop, so side work posted behind it is not run here.
        if (!sideQueue_->isEmpty()) {
            if (deviceWindowDispatcher::failureOf([this] { sideQueue_->runAll(); }, failure))
                VX_LOG(sys::Logger::Error) << "side command failed: " << failure;
        } else if (ring().isEmpty()) {
            // Reached only with both queues empty; the set holds a waitable of each, so either one
            // can end the wait.
            waits.waitForAny(sys::WaitForever);
        } else {
            executeCommand();
        }
    }
    if (started_ && deviceWindowDispatcher::failureOf([this] { strategy_->stop(); }, failure))
        VX_LOG(sys::Logger::Error) << "the strategy did not stop cleanly: " << failure;
    // Released here, on the thread that draws through it: a window that gave up on this thread
    // has abandoned the dispatcher, and the strategy keeps what it draws through until now.
    if (deviceWindowDispatcher::failureOf([this] { releaseStrategy(); }, failure))
        VX_LOG(sys::Logger::Error) << "the strategy was not released cleanly: " << failure;
    VX_LOG(sys::Logger::Verbose) << "dispatcher thread ends";
    changeState(State::Stopped);
}

void DeviceWindowDispatcher::callStrategy(const Command& command) {
    // Stop has to work without a started strategy, or the thread could not be ended. The throw is
    // caught in executeCommand and treated like a failure of the strategy itself.
    if (command.kind != Command::Stop && command.kind != Command::SignalIdle && !started_)
        throw sys::InternalError("the strategy did not start", 0);
    switch (command.kind) {
    case Command::SetPlacement:
        strategy_->setPlacement(command.placement);
        break;
    case Command::AddSurface:
        strategy_->addSurface(static_cast<std::uint8_t>(command.number), command.surface);
        break;
    case Command::RemoveSurface:
        strategy_->removeSurface(static_cast<std::uint8_t>(command.number));
        break;
    case Command::SetCanvasState:
        strategy_->setCanvasState(*command.canvasState);
        break;
    case Command::Render:
        strategy_->render(command.number, *command.damage, command.frame);
        break;
    case Command::DeliverMessage:
        strategy_->deliverMessage(command.message);
        break;
    case Command::SignalIdle:
        // Raised through the strategy, so that it reaches listeners by way of handle, like the
        // strategy's own events.
        strategy_->notify(canvasViewer::Event{nullptr, canvasViewer::Event::IdleSignalled, 0, -1});
        break;
    case Command::Stop:
        changeState(State::Stopping);
        break;
    default:
        VX_LOG(sys::Logger::Verbose) << "command of kind " << command.kind << " ignored";
        break;
    }
}

void DeviceWindowDispatcher::executeCommand() {
    waitForCommand(sys::WaitForever, SliceUs);
    // A reference into the ring, valid until the Remove at the end, so nothing may read the
    // command after that.
    const Command& command = ring().getFirst();
    std::string failure;
    if (deviceWindowDispatcher::failureOf([&] { callStrategy(command); }, failure)) {
        VX_LOG(sys::Logger::Error) << "command of kind " << command.kind << " failed: " << failure;
        // Set before the removal, so a sender that sees its command gone finds the flag already
        // written. It is null where no flag was given.
        if (command.failed)
            command.failed->store(true);
        if (command.kind == Command::Render) {
            // The engine waits for every render it handed out to be answered.
            const canvasViewer::Event aborted{nullptr, canvasViewer::Event::FrameAborted,
                                              static_cast<std::int32_t>(command.number), -1};
            if (deviceWindowDispatcher::failureOf([&] { EventSource::notify(aborted); }, failure))
                VX_LOG(sys::Logger::Error) << "the aborted frame was not reported: " << failure;
        }
    }
    // Reached after a failure too; otherwise the same command would be first again on the next
    // turn.
    ring().Remove();
}

} // namespace vx::dez::update
