#include "core/entry/virtual/SourceEngine.h"

#include "core/dez/connection/SourceConnection.h"
#include "core/sys/threads/IWaitable.h"

#include <algorithm>

namespace vx::tk::posixvxm {

SourceEngine::SourceEngine(std::unique_ptr<SourceImpl> logic, dez::SourceConnection& connection,
                           std::uint32_t postBoundUs)
    : sys::Logger::Logged("SourceEngine"), logic_(std::move(logic)), connection_(connection),
      postBoundUs_(postBoundUs) {
    setName("SourceEngine");
    logic_->sys::EventTemplate<PainterEvent>::Source::addHandler(this);
}

SourceEngine::~SourceEngine() {
    logic_->sys::EventTemplate<PainterEvent>::Source::removeHandler(this);
}

void SourceEngine::requireRunning() const {
    if (hasFailed() || ended_.load())
        throw sys::InternalError("The engine thread of " + getName() + " has ended", 0);
}

void SourceEngine::post(const SourceCommand& command) {
    {
        std::lock_guard<std::mutex> lock(postMutex_);
        std::uint64_t waited = 0;
        while (ring().isFull()) {
            requireRunning();
            if (stuck_ || waited >= postBoundUs_) {
                if (!stuck_)
                    VX_LOG(sys::Logger::Error)
                        << "the display's thread has taken no command for " << postBoundUs_ / 1000
                        << " ms: commands are dropped until it takes one again";
                stuck_ = true;
                VX_LOG(sys::Logger::Debug) << "command " << command.code << " dropped";
                return;
            }
            const auto slice =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(SliceUs, postBoundUs_ - waited));
            ring().getNotFullWaitable().wait(slice);
            waited += slice;
        }
        if (stuck_) {
            VX_LOG(sys::Logger::Info) << "the display's thread takes commands again";
            stuck_ = false;
        }
        ring().Add(command);
    }
    drainWake();
}

void SourceEngine::waitIdle() {
    // The bound counts time in which the thread took no command: a slow batch is waited for.
    std::uint64_t waited = 0;
    std::uint32_t left = ring().size();
    while (!ring().isEmpty()) {
        requireRunning();
        if (waited >= postBoundUs_) {
            VX_LOG(sys::Logger::Error) << "the display's thread has taken no command for "
                                       << postBoundUs_ / 1000 << " ms: not waited for further";
            return;
        }
        const auto slice =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(SliceUs, postBoundUs_ - waited));
        ring().getEmptyWaitable().wait(slice);
        const std::uint32_t now = ring().size();
        waited = now < left ? 0 : waited + slice;
        left = now;
    }
}

void SourceEngine::drainWake() {
    while (wakePending_.load()) {
        std::unique_lock<std::mutex> lock(postMutex_, std::try_to_lock);
        // Whoever holds the queue drains the wake when it lets go.
        if (!lock.owns_lock())
            return;
        // A full queue is a batch still to come, and its frame step follows it.
        if (ring().isFull())
            return;
        if (!wakePending_.exchange(false))
            return;
        SourceCommand wake;
        wake.code = SourceCommand::PainterWake;
        ring().Add(wake);
    }
}

void SourceEngine::handle(const sys::EventTemplate<PainterEvent>::Source*,
                          const PainterEvent& event) {
    if (event.value != PainterEvent::Pause && event.value != PainterEvent::Resume)
        return;
    wakePending_.store(true);
    drainWake();
}

dez::State SourceEngine::currentState() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_;
}

void SourceEngine::run() {
    setState(ThreadedSourceState::Starting);
    struct StoppedOnExit {
        SourceEngine& engine;
        ~StoppedOnExit() {
            engine.setState(ThreadedSourceState::Stopped);
            engine.ended_.store(true);
        }
    } stopped{*this};
    setState(ThreadedSourceState::Running);
    while (getState() != ThreadedSourceState::Stopping)
        runBatch();
}

void SourceEngine::runBatch() {
    waitForCommand(sys::WaitForever, SliceUs);
    const ThreadedSourceState::Enum batchState = getState();
    // A wake that arrives from here on is either posted or finds this batch's frame step. A held
    // engine takes no frame, so its wake stays pending for whoever posts next.
    if (batchState == ThreadedSourceState::Running)
        wakePending_.store(false);
    // The batch ends where a command changes the state: the commands after it belong to the new
    // state, and a start must not be passed over by a batch that was begun before it.
    while (!ring().isEmpty() && getState() == batchState) {
        dispatchGuarded(ring().getFirst());
        ring().Remove();
    }
    switch (getState()) {
    case ThreadedSourceState::Starting:
        // A start ends its batch with the frame step that a held engine put off.
        setState(ThreadedSourceState::Running);
        logic_->processFrame();
        break;
    case ThreadedSourceState::Running:
        logic_->processFrame();
        break;
    default:
        break;
    }
}

void SourceEngine::dispatchGuarded(const SourceCommand& command) {
    try {
        dispatch(command);
    } catch (const sys::MessageException&) {
        throw;
    } catch (const std::exception& error) {
        // A fault of one command (a refused allocation, a rejected mode) is answered by going on
        // with the next; the display keeps its thread.
        VX_LOG(sys::Logger::Error) << "command " << command.code << " failed: " << error.what();
    }
}

void SourceEngine::applyState(const dez::State& state) {
    VX_LOG(sys::Logger::Info) << "source state " << state.state << ", error " << state.error;
    {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (state_.state == state.state && state_.error == state.error)
            return;
        state_ = state;
    }
    connection_.sendNotifyState(state);
}

void SourceEngine::dispatch(const SourceCommand& command) {
    switch (command.code) {
    case SourceCommand::Start:
        setState(ThreadedSourceState::Starting);
        break;
    case SourceCommand::Stop:
        setState(ThreadedSourceState::Stopping);
        break;
    case SourceCommand::Hold:
        setState(ThreadedSourceState::Paused);
        break;
    case SourceCommand::ViewerCapabilities:
    case SourceCommand::RequestMode:
        logic_->attachCapabilities(command.capabilities);
        break;
    case SourceCommand::RequestCanvas:
        VX_LOG(sys::Logger::Debug) << "notify canvas";
        connection_.sendNotifyCanvas(logic_->canvasHandle());
        break;
    case SourceCommand::RequestState:
        VX_LOG(sys::Logger::Debug) << "notify state";
        connection_.sendNotifyState(currentState());
        break;
    case SourceCommand::ApplyState:
        applyState(command.state);
        break;
    case SourceCommand::RequestRotation:
        VX_LOG(sys::Logger::Debug) << "notify rotation " << command.rotation;
        connection_.sendNotifyRotation(static_cast<sys::geometry::Rotation>(command.rotation), 0);
        break;
    case SourceCommand::SetMode:
        logic_->setMode(command.mode);
        VX_LOG(sys::Logger::Debug) << "notify mode " << command.mode;
        connection_.sendNotifyMode(command.mode, dez::SourcePoint{0, 0});
        break;
    case SourceCommand::Flush:
        logic_->flush();
        break;
    case SourceCommand::PresentDirtyRects:
        logic_->presentDirtyRects(command.index, command.rectangles);
        break;
    default:
        break;
    }
}

} // namespace vx::tk::posixvxm
