#pragma once
// The engine half of a canvas's update engine: one thread that owns the engine logic and serves
// three queues, the controller's commands, the viewers' events and the painter's update
// operations, in a fixed order of checks, sleeping on all three when nothing is due.

#include "core/dez/update/UpdateEngineLogic.h"
#include "core/dez/update/UpdateEngineTypes.h"
#include "core/dez/update/UpdateOp.h"
#include "core/dez/update/ViewerEventQueue.h"
#include "core/sys/engines/ThreadEngine.h"
#include "core/sys/threads/Fifo.h"
#include "core/sys/threads/WaitableSet.h"
#include "core/sys/time/Clock.h"
#include "core/sys/time/StopWatchClock.h"

#include <atomic>
#include <memory>
#include <set>

namespace vx::dez::update {

using UpdateEngineTypes =
    sys::ThreadEngine<updateEngine::Command, updateEngine::Event, updateEngine::State, 10>;

class UpdateEngineThread : public UpdateEngineTypes::Engine {
public:
    static constexpr std::uint32_t UpdateOpCapacity = 1000;
    using UpdateOpQueue = sys::Fifo<_UpdateOp, UpdateOpCapacity>;

    // Builds the logic; the controller starts the thread.
    explicit UpdateEngineThread(const sys::Identity* parent,
                                const sys::Clock& clock = sys::StopWatchClock::instance());
    ~UpdateEngineThread() override;

    // The painter's side of the update-op queue. One writer at a time.
    sys::FifoWriter<_UpdateOp>& updateSink() { return updateOps_; }
    // The logic, for subscribing to its events. Its state belongs to the engine thread.
    UpdateEngineLogic& logic() { return *logic_; }
    // The state as last set, readable from any thread.
    updateEngine::State currentState() const { return published_.load(std::memory_order_acquire); }

protected:
    void run() override;

private:
    void loop();
    // One pass of the loop; every pass ends with at most one wait.
    void pass();
    void executeCommand(const updateEngine::Command& command);
    void removeViewer(ICanvasViewer* viewer);
    void updateRunState();
    void changeState(updateEngine::State state);
    void unsubscribeAll();

    UpdateOpQueue updateOps_;
    ViewerEventQueue viewerEvents_;
    sys::WaitableSet waits_;
    std::set<ICanvasViewer*> subscribed_;
    std::atomic<updateEngine::State> published_{updateEngine::State::Initializing};
    std::unique_ptr<UpdateEngineLogic> logic_;
};

} // namespace vx::dez::update
