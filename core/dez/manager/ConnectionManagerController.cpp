/*
 * Lets callers on other threads drive the pairing logic without touching it themselves. Calls
 * become commands in the engine's queue; saving and stopping return at once, while a store change
 * waits for its command to be done. lock_ guards writer_, and a null writer_ means that the
 * command path is closed. The engine refers to the logic, so it is created after the logic and
 * destroyed before it.
 */
#include "core/dez/manager/ConnectionManagerController.h"

#include "core/dez/manager/StoreCommand.h"
#include "core/sys/engines/FunctorCommand.h"
#include "core/sys/errors/Exceptions.h"

#include <chrono>

namespace vx::dez::connectionManager {

namespace controller {

// Sets the engine's state to Stopping on the engine thread.
class StopCommand : public sys::Command {
public:
    explicit StopCommand(ConnectionManagerEngine& engine)
        : sys::Identity("StopCommand", nullptr), engine_(engine) {}
    void execute() override { engine_.setState(State::Stopping); }

private:
    ConnectionManagerEngine& engine_;
};

// The slices in which the controller waits, so that a failed thread is seen within one.
constexpr std::uint32_t WaitSlice = 200'000;

} // namespace controller

ConnectionManagerController::ConnectionManagerController(
    std::unique_ptr<ConnectionManagerImpl> logic, std::uint32_t waitLimit)
    : sys::Identity("ConnectionManager", nullptr), sys::Logger::Logged("ConnectionManager"),
      logic_(std::move(logic)), engine_(std::make_unique<ConnectionManagerEngine>(*logic_)),
      waitLimit_(waitLimit) {
    {
        sys::ScopedLock lock(lock_);
        writer_ = engine_->commands().getWriter();
    }
    // From here the engine's events pass through this object's own sources, so outside handlers
    // never subscribe to the engine directly.
    engine_->events().addHandler(&events_);
    engine_->stateEvents().addHandler(&stateEvents_);
}

ConnectionManagerController::~ConnectionManagerController() {
    // Detached before the stop, so what the thread publishes while it winds down is no longer
    // passed on to outside handlers.
    engine_->stateEvents().removeHandler(&stateEvents_);
    engine_->events().removeHandler(&events_);
    stop();
    if (threadStarted_) {
        // The logic must not go while the thread may still use it: a thread that does not end
        // within the bound (a call into a stuck device that never returns) keeps both, and the
        // unload goes on instead of hanging.
        std::uint64_t waited = 0;
        // With slices of 5 s and a bound of 30 s, five failed joins each log a warning and the
        // sixth abandons the thread.
        while (!engine_->join(JoinSliceUs)) {
            waited += JoinSliceUs;
            if (waited >= EndBoundUs) {
                VX_LOG(sys::Logger::Error) << "the thread did not end within " << EndBoundUs / 1000
                                           << " ms: it is abandoned";
                // Released without being deleted, because the running thread still uses both
                // objects.
                static_cast<void>(engine_.release());
                static_cast<void>(logic_.release());
                return;
            }
            VX_LOG(sys::Logger::Warn) << "still waiting for the thread to end";
        }
    } else {
        // No thread ever ran: what was posted runs here, the only thread that touches the logic.
        try {
            engine_->commands().runAll();
        } catch (...) {
            VX_LOG(sys::Logger::Error)
                << "a command posted before the start failed: " << sys::describeCurrentException();
        }
    }
    // The engine's destructor removes its handlers from the logic, so the logic must still exist
    // at this point.
    engine_.reset();
    logic_.reset();
}

void ConnectionManagerController::start() {
    // Tells the destructor to join the thread instead of running the posted commands itself. It
    // stays set when start throws, so a late thread is still waited for.
    threadStarted_ = true;
    engine_->start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(waitLimit_);
    while (engine_->state() != State::Running) {
        // A thread that has ended can no longer reach Running, so this reports the failure at once
        // instead of using up the wait limit.
        if (!engine_->isRunning() && engine_->state() != State::Running) {
            VX_LOG(sys::Logger::Error)
                << "the thread ended before it ran: " << engine_->getFailure();
            throw sys::InternalError("the connection manager's thread ended before it ran", 0);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            VX_LOG(sys::Logger::Error) << "the thread did not start within the wait limit";
            throw sys::InternalError("the connection manager's thread did not start", 0);
        }
        // A state change wakes this early; otherwise the checks above repeat every 0.2 s. The
        // limit can therefore be overrun by about one slice.
        engine_->stateChanged().wait(controller::WaitSlice);
    }
}

void ConnectionManagerController::stop() {
    auto command = std::make_shared<controller::StopCommand>(*engine_);
    {
        sys::ScopedLock lock(lock_);
        // Null after an earlier stop, which makes a repeated call harmless.
        if (writer_ != nullptr)
            writer_->post(command);
    }
    {
        sys::ScopedLock lock(lock_);
        writer_ = nullptr;
    }
}

void ConnectionManagerController::saveConnections() {
    // The raw pointer stays valid in the queue because the logic outlives the engine that owns the
    // queue.
    ConnectionManagerImpl* logic = logic_.get();
    auto command = sys::FunctorCommand::create([logic] { logic->saveConnections(); });
    sys::ScopedLock lock(lock_);
    if (writer_ != nullptr)
        writer_->post(command);
}

void ConnectionManagerController::post(IConfigurationStore* store, bool reconnect) {
    // Shared with the queue, so the command does not depend on this call's stack if the wait below
    // gives up.
    auto command = std::make_shared<StoreCommand>(*logic_, store, reconnect);
    {
        // The lock covers the posting but not the wait, so stop and saveConnections are not held
        // up behind a slow store change.
        sys::ScopedLock lock(lock_);
        if (writer_ == nullptr)
            return;
        writer_->post(command);
    }
    if (command->waitDone(waitLimit_))
        return;
    VX_LOG(sys::Logger::Error) << (reconnect ? "reset" : "setStore")
                               << " was not run within the wait limit; abandoned";
    throw sys::InternalError("the connection manager did not take the store in time", 0);
}

std::unique_ptr<ConnectionManager> create(ISourceProvider* sourceProvider,
                                          IViewerProvider* viewerProvider,
                                          IConfigurationStore* store, std::uint32_t waitLimit) {
    // The logic subscribes to the viewer provider as it is built, but no pairing is made until
    // start is called.
    auto logic = std::make_unique<ConnectionManagerImpl>(sourceProvider, viewerProvider, store);
    return std::make_unique<ConnectionManagerController>(std::move(logic), waitLimit);
}

} // namespace vx::dez::connectionManager
