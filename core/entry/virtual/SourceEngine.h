#pragma once
// The thread of one virtual display. Every operation that changes frame state arrives as a
// command in a ten-entry queue; the engine carries the commands out one after the other on the
// frame logic and, after each batch, lets it process the current frame. All frame state is
// touched by this thread only.
//
// Posting: every writer takes the post mutex, so the queue has one writer at a time, and waits
// there for room in 200 ms slices, at most PostBoundUs: a thread that took no command for so long
// is stuck, and the commands posted to it are then dropped, with one error line, until it takes
// one again, so that no host thread hangs on one stuck display. The update engine's pause and
// resume wake the thread without ever waiting: a wake that cannot be posted at once is left pending
// and posted by whoever holds the queue next, or taken by the batch already under way, whose frame
// step runs after it.

#include "core/dez/ViewerCapabilities.h"
#include "core/dez/events/SourceEvent.h"
#include "core/dez/events/State.h"
#include "core/entry/desktop/IVirtualDisplay.h"
#include "core/entry/virtual/SourceImpl.h"
#include "core/sys/engines/ThreadEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vx::dez {
class SourceConnection;
}

namespace vx::tk::posixvxm {

struct SourceCommand {
    enum Code : std::int32_t {
        Start = 0,
        Stop = 1,
        Hold = 2,
        ViewerCapabilities = 3,
        RequestMode = 4,
        RequestCanvas = 5,
        RequestState = 6,
        ApplyState = 7,
        RequestRotation = 8,
        Nudge = 9,
        PainterWake = 10,
        SetMode = 11,
        Flush = 12,
        PresentDirtyRects = 13,
        None = 14,
    };

    std::int32_t code = None;
    std::shared_ptr<dez::IViewerCapabilities> capabilities;
    std::int32_t rotation = 0;
    dez::State state{};
    sys::DisplayMode mode{};
    std::int32_t index = -1;
    DirtyRects rectangles;
};

namespace ThreadedSourceState {
enum Enum : std::int32_t { Starting = 0, Running = 1, Stopping = 2, Stopped = 3, Paused = 5 };
}

using SourceEngineTypes =
    sys::ThreadEngine<SourceCommand, dez::SourceEvent, ThreadedSourceState::Enum, 10>;

class SourceEngine : public SourceEngineTypes::Engine,
                     public sys::EventTemplate<PainterEvent>::Handler {
public:
    static constexpr std::uint32_t SliceUs = 200000;
    // As long as the painter waits for the update engine's queue.
    static constexpr std::uint32_t PostBoundUs = 5000000;

    // Subscribes to the frame logic's painter events. The connection receives the source events
    // on this thread; it outlives the engine.
    SourceEngine(std::unique_ptr<SourceImpl> logic, dez::SourceConnection& connection,
                 std::uint32_t postBoundUs = PostBoundUs);
    ~SourceEngine() override;

    // Any thread; waits for room at most the post bound, then drops the command with an error
    // line. Throws InternalError when the thread has ended, so that no caller waits for a queue
    // nobody reads.
    void post(const SourceCommand& command);
    // Waits until every command posted before has been carried out; gives up, with an error line,
    // once the thread has taken no command for the post bound.
    void waitIdle();

    SourceImpl& logic() { return *logic_; }
    dez::State currentState() const;

    // The update engine's pause and resume: wakes the thread, never waits.
    void handle(const sys::EventTemplate<PainterEvent>::Source* source,
                const PainterEvent& event) override;

protected:
    void run() override;

private:
    // Waits for a command and carries out the queued ones up to the first that changes the
    // state; a running or just started engine then processes the current frame.
    void runBatch();
    void dispatch(const SourceCommand& command);
    // A message exception ends the thread, as the frame logic's failures do; any other
    // exception of a command is logged and the engine goes on.
    void dispatchGuarded(const SourceCommand& command);
    void applyState(const dez::State& state);
    void drainWake();
    void requireRunning() const;

    std::unique_ptr<SourceImpl> logic_;
    dez::SourceConnection& connection_;
    std::mutex postMutex_;
    const std::uint32_t postBoundUs_;
    // The thread took nothing for the post bound: later commands are dropped at once until it
    // has room again. Under the post mutex.
    bool stuck_ = false;
    std::atomic<bool> wakePending_{false};
    // Set when the run loop has been left, for posters on other threads.
    std::atomic<bool> ended_{false};
    mutable std::mutex stateMutex_;
    dez::State state_{};
};

} // namespace vx::tk::posixvxm
