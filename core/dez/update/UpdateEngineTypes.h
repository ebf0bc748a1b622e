#pragma once
// The records that cross the update engine's borders: what the engine tells the canvas and the
// painter, what it hands its viewers with every frame, and what its controller queues for it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vx::dez::update {

class ICanvasViewer;

// Raised by the engine: kind 0 asks the source for its next frame, kind 1 follows every finished
// frame (and the removal of a viewer that still held one).
struct UpdateEngineEvent {
    static constexpr std::int32_t SyncRequest = 0;
    static constexpr std::int32_t FrameFinished = 1;

    std::int32_t syncId = 0;
    std::int32_t frameValue = -1;
    std::int32_t kind = 0;
    // Viewers still reading a frame handed out when the event was raised, those given up for
    // silence included. A source whose surfaces the viewers read in place draws into them again
    // only once this is 0.
    std::int32_t framesHeld = 0;

    friend bool operator==(const UpdateEngineEvent&, const UpdateEngineEvent&) = default;
};

// Handed to the viewers with every render. Times in ticks of the engine's clock.
struct FrameInfo {
    std::int64_t updateStartTime = 0;
    std::int64_t averageFrameTime = 0;
    float framesPerSecond = 0;
};

// Where a viewer shows the canvas: a canvas region, a device region and a rotation.
struct CanvasPlacement {
    std::int32_t canvasX = 0;
    std::int32_t canvasY = 0;
    std::int32_t canvasWidth = 0;
    std::int32_t canvasHeight = 0;
    std::int32_t deviceX = 0;
    std::int32_t deviceY = 0;
    std::int32_t deviceWidth = 0;
    std::int32_t deviceHeight = 0;
    std::int32_t rotation = 0;

    friend bool operator==(const CanvasPlacement&, const CanvasPlacement&) = default;
};

// Passed unchanged to a viewer.
struct CanvasMessage {
    std::int32_t values[9] = {};

    friend bool operator==(const CanvasMessage&, const CanvasMessage&) = default;
};

namespace canvasViewer {

// What a viewer tells the engine after a render.
struct Event {
    static constexpr std::int32_t WantsFrame = 1;
    static constexpr std::int32_t FrameDone = 2;
    static constexpr std::int32_t Informational = 3;
    static constexpr std::int32_t FrameAborted = 4;
    static constexpr std::int32_t FrameSkipped = 5;
    static constexpr std::int32_t IdleSignalled = 6;

    const ICanvasViewer* source = nullptr;
    std::int32_t kind = 0;
    std::int32_t frameNumber = 0;
    std::int32_t value = 0;

    // Done, aborted and skipped end the viewer's frame.
    bool endsFrame() const {
        return kind == FrameDone || kind == FrameAborted || kind == FrameSkipped;
    }
};

} // namespace canvasViewer

namespace updateEngine {

// The engine's states; the names are those of its log lines.
enum class State : std::uint32_t {
    Initializing = 0,
    Starting = 1,
    Running = 2,
    Idle = 3,
    Pausing = 4,
    Paused = 5,
    Stopping = 6,
    Stopped = 7,
};

// "Initializing" ... "Stopped", or the number for any other value.
std::string stateName(State state);

// Shared by a synchronous command and the caller that waits for it. The engine claims it before
// it carries the command out and settles it after; a caller whose wait ran out gives it up: a
// command not yet claimed is then withdrawn (the engine skips it), one being carried out is
// abandoned (the engine undoes what it leaves behind for nobody, a viewer added), and one
// settled meanwhile has simply succeeded.
class CommandTicket {
public:
    enum class Outcome { Withdrawn, Abandoned, Done };

    // Engine thread: false when the caller has withdrawn the command.
    bool claim() { return move(Pending, Claimed); }
    // Engine thread: false when the caller abandoned the command while it was carried out.
    bool settle() { return move(Claimed, Settled); }
    // The caller, once its wait ran out.
    Outcome giveUp() {
        if (move(Pending, Withdrawn))
            return Outcome::Withdrawn;
        if (move(Claimed, Abandoned))
            return Outcome::Abandoned;
        return state_.load(std::memory_order_acquire) == Settled ? Outcome::Done
                                                                 : Outcome::Abandoned;
    }

private:
    static constexpr int Pending = 0;
    static constexpr int Claimed = 1;
    static constexpr int Settled = 2;
    static constexpr int Withdrawn = 3;
    static constexpr int Abandoned = 4;

    bool move(int from, int to) {
        return state_.compare_exchange_strong(from, to, std::memory_order_acq_rel);
    }

    std::atomic<int> state_{Pending};
};

struct Command {
    static constexpr std::int32_t Pause = 0;
    static constexpr std::int32_t Start = 1;
    static constexpr std::int32_t Stop = 2;
    static constexpr std::int32_t AddViewer = 3;
    static constexpr std::int32_t MoveViewer = 4;
    static constexpr std::int32_t RemoveViewer = 5;
    static constexpr std::int32_t SendToViewer = 6;

    std::int32_t kind = 0;
    ICanvasViewer* viewer = nullptr;
    CanvasPlacement placement;
    CanvasMessage message;
    // Set on the synchronous commands a caller may give up on; removals have none, since a
    // viewer its owner let go must leave the engine whenever the engine gets to it.
    std::shared_ptr<CommandTicket> ticket;
};

// The engine's own event source carries nothing.
struct Event {};

} // namespace updateEngine

} // namespace vx::dez::update
