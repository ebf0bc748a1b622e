/*
 * Runs the transfer watching on an engine thread and gives writers a controller to steer it. Each
 * controller call becomes a numbered command, which goes through the ring, or into the thread's
 * own kept_ list when the caller is the engine thread itself. The loop merges both by number,
 * applies them to logic_, and polls the oldest transfer when no command is waiting. A Stop command
 * moves the state to Stopping, the loop ends, and run publishes Stopped, which stop waits for.
 */
#include "core/platform/usb/async/AsyncTransferWatcherThread.h"

#include "core/sys/errors/Exceptions.h"
#include "os/Thread.h"

namespace vx::sys::usb {

AsyncTransferWatcherThread::AsyncTransferWatcherThread()
    : Logger::Logged("AsyncTransferWatcherThread") {}

AsyncTransferWatcherThread::~AsyncTransferWatcherThread() = default;

void AsyncTransferWatcherThread::changeState(async::State state) {
    setState(state);
    published_.store(state);
}

// Whatever ends the loop, Stopped is published: the exception is logged here, and the controller
// then drops later commands instead of sending them to a thread that has ended.
void AsyncTransferWatcherThread::run() {
    try {
        loop();
    } catch (...) {
        VX_LOG(Logger::Fatal) << "the transfer watcher failed: " << describeCurrentException();
    }
    VX_LOG(Logger::Info) << "the transfer watcher ends";
    changeState(async::Stopped);
}

void AsyncTransferWatcherThread::loop() {
    while (getState() != async::Stopping) {
        if (ring().isEmpty() && kept_.empty()) {
            // Done entries must go first, because pollHead expects a live head. With transfers
            // left, the poll's wait of at most 10 ms paces the loop; with none, the thread sleeps
            // until a command comes.
            logic_.reapDone();
            if (!logic_.empty())
                logic_.pollHead();
            else
                waitForCommand(WaitForever, async::WatcherEngine::DefaultSlice);
            continue;
        }
        // Drains both queues before the state is looked at again, so commands queued behind a Stop
        // are still executed. Tokens that still hang on an entry when the loop ends are not
        // announced.
        while (!ring().isEmpty() || !kept_.empty()) {
            // The lower number goes first: with 7 at the head of the ring and 5 in kept_, the kept
            // command runs. This keeps a flush behind the transfers posted before it.
            const bool fromRing =
                !ring().isEmpty() &&
                (kept_.empty() || ring().getFirst().sequence < kept_.front().sequence);
            const async::Command command = fromRing ? ring().getFirst() : kept_.front();
            // A flush can be announced in here, and its handler may post commands that land at the
            // back of kept_. The copied command and the choice made beforehand stay valid, so the
            // right queue is popped afterwards.
            execute(command);
            if (fromRing)
                ring().Remove();
            else
                kept_.pop_front();
        }
    }
}

void AsyncTransferWatcherThread::execute(const async::Command& command) {
    switch (command.type) {
    case async::Command::Watch:
        logic_.addTransfer(command.index, command.transfer);
        break;
    case async::Command::TransferDone:
        logic_.markDone(command.index);
        break;
    case async::Command::Flush:
        logic_.addFlushToken(command.token);
        break;
    case async::Command::Stop:
        changeState(async::Stopping);
        break;
    default:
        break;
    }
}

AsyncTransferWatcherController::AsyncTransferWatcherController()
    : Logger::Logged("AsyncTransferWatcherController"),
      async::WatcherEngine::Controller(std::make_unique<AsyncTransferWatcherThread>()) {
    // Registered before any command can be posted, so no announcement is missed.
    thread().flushSource().addHandler(&relay_);
}

AsyncTransferWatcherController::~AsyncTransferWatcherController() {
    // Stopping comes first, so that the engine thread is no longer announcing tokens when relay_
    // is removed.
    stop();
    thread().flushSource().removeHandler(&relay_);
}

AsyncTransferWatcherThread& AsyncTransferWatcherController::thread() {
    // The cast holds because the constructor hands the engine base exactly this thread type.
    return static_cast<AsyncTransferWatcherThread&>(engine());
}

void AsyncTransferWatcherController::watch(std::int32_t index,
                                           std::shared_ptr<async::Transfer> transfer) {
    post(async::Command{async::Command::Watch, index, std::move(transfer), {}, 0});
}

void AsyncTransferWatcherController::transferDone(std::int32_t index) {
    post(async::Command{async::Command::TransferDone, index, nullptr, {}, 0});
}

void AsyncTransferWatcherController::notifyFlushed(const FlushToken& token) {
    post(async::Command{async::Command::Flush, 0, nullptr, token, 0});
}

void AsyncTransferWatcherController::post(async::Command command) {
    // Numbered before the route is chosen, from one counter, so that the loop can compare commands
    // of both queues.
    command.sequence = nextSequence_.fetch_add(1);
    AsyncTransferWatcherThread& engineThread = thread();
    // A flush handler runs on the engine thread. Sending from there could wait without end for
    // room in a ring that only this thread empties.
    if (os::currentThreadId() == engineThread.getThreadId()) {
        engineThread.keep(command);
        return;
    }
    if (engineThread.publishedState() == async::Stopped) {
        VX_LOG(Logger::Error) << "the transfer watcher has ended; command "
                              << static_cast<int>(command.type) << " is dropped";
        return;
    }
    // The thread can still end after the check above; the failed send is then logged and the
    // command lost, without an exception reaching the writer.
    try {
        sendCommand(command, WaitForever, async::WatcherEngine::DefaultSlice);
    } catch (const Exception& error) {
        VX_LOG(Logger::Error) << "the transfer watcher took no command: "
                              << toNarrow(error.message());
    }
}

// Can be called again: once Stopped is published it returns at once, as when the destructor
// follows an explicit stop.
void AsyncTransferWatcherController::stop() {
    AsyncTransferWatcherThread& engineThread = thread();
    if (engineThread.publishedState() == async::Stopped)
        return;
    post(async::Command{async::Command::Stop, 0, nullptr, {}, 0});
    try {
        while (true) {
            async::WatcherEngine::StateEvent ignored;
            // State events serve only to wake this wait and their content is ignored; the
            // published state alone decides when the thread has ended.
            while (takeStateEvent(ignored)) {
            }
            if (engineThread.publishedState() == async::Stopped)
                return;
            waitForEvent(WaitForever, async::WatcherEngine::DefaultSlice);
        }
    } catch (const Exception& error) {
        // A thread that ended between the look at its state and the wait has done what the stop
        // asked; the wait then reports its end.
        VX_LOG(engineThread.publishedState() == async::Stopped ? Logger::Debug : Logger::Error)
            << "stopping the transfer watcher: " << toNarrow(error.message());
    }
}

namespace async_transfer_watcher {

// Each create gives a new controller with its own thread and list, so equal buffer indexes of two
// writers do not collide.
class DefaultFactory : public AsyncTransferWatcherFactory {
public:
    std::unique_ptr<AsyncTransferWatcher> create() override {
        return std::make_unique<AsyncTransferWatcherController>();
    }
};

// Writers get the same interface from either factory, so this choice alone decides whether their
// flush tokens are ever announced.
class NoOpFactory : public AsyncTransferWatcherFactory {
public:
    std::unique_ptr<AsyncTransferWatcher> create() override {
        return std::make_unique<AsyncTransferWatcherNoOp>();
    }
};

} // namespace async_transfer_watcher

std::unique_ptr<AsyncTransferWatcherFactory> createDefaultAsyncTransferWatcherFactory() {
    return std::make_unique<async_transfer_watcher::DefaultFactory>();
}

std::unique_ptr<AsyncTransferWatcherFactory> createNoOpAsyncTransferWatcherFactory() {
    return std::make_unique<async_transfer_watcher::NoOpFactory>();
}

} // namespace vx::sys::usb
