#pragma once
// The thread of a device window: it runs the window's commands in order against the strategy,
// and the commands of the strategy's own side queue before each of them, so that the strategy
// sees every call on this one thread. It runs one step below time-critical priority.
//
// A strategy failure never leaves a caller waiting or the engine owed a frame: the failed
// command leaves the queue marked failed, and a failed render is answered as aborted.
//
// The thread releases the strategy when it ends, after its stop: a dispatcher whose window gave
// up on it (a strategy stuck in an adapter that stopped reading) is left to its thread, and the
// strategy, with whatever it keeps alive, goes when the stuck call has returned.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/dez/update/window/DeviceWindowCommand.h"
#include "core/dez/update/window/DeviceWindowStrategy.h"
#include "core/sys/engines/ICommandQueue.h"
#include "core/sys/engines/ThreadEngine.h"

#include <atomic>
#include <memory>

namespace vx::dez::update {

using DeviceWindowTypes =
    sys::ThreadEngine<deviceWindow::Command, canvasViewer::Event, deviceWindow::State, 10>;

class DeviceWindowDispatcher : public DeviceWindowTypes::Engine,
                               public sys::EventTemplate<canvasViewer::Event>::Handler {
public:
    using Command = deviceWindow::Command;
    using State = deviceWindow::State;
    using EventSource = sys::EventTemplate<canvasViewer::Event>::Source;
    static constexpr std::int32_t Priority = 5;
    static constexpr std::uint32_t SliceUs = 200000;

    // Takes both; the side queue may be a NullCommandQueue. The thread is started by the
    // controller.
    DeviceWindowDispatcher(std::unique_ptr<DeviceWindowStrategy> strategy,
                           std::unique_ptr<sys::ICommandQueue> sideQueue);
    ~DeviceWindowDispatcher() override;

    // The strategy's events, raised again from this source on the raising thread.
    void handle(const sys::EventTemplate<canvasViewer::Event>::Source* source,
                const canvasViewer::Event& event) override;

    // The state as last set, readable from any thread.
    deviceWindow::State currentState() const { return published_.load(std::memory_order_acquire); }

protected:
    void run() override;

private:
    void executeCommand();
    void callStrategy(const deviceWindow::Command& command);
    void changeState(deviceWindow::State state);
    void releaseStrategy();

    std::unique_ptr<DeviceWindowStrategy> strategy_;
    std::unique_ptr<sys::ICommandQueue> sideQueue_;
    // Written and read on the dispatcher thread only.
    bool started_ = false;
    std::atomic<deviceWindow::State> published_{deviceWindow::State::Initializing};
};

} // namespace vx::dez::update
