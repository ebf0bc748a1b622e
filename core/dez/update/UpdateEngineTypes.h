#pragma once
// The records that cross the update engine's borders: what the engine tells the canvas and the
// painter, what it hands its viewers with every frame, and what its controller queues for it.

#include <cstdint>
#include <string>

namespace vx::dez::update {

class ICanvasViewer;

// Raised by the engine: kind 0 asks the source for its next frame, kind 1 follows every finished
// frame.
struct UpdateEngineEvent {
    static constexpr std::int32_t SyncRequest = 0;
    static constexpr std::int32_t FrameFinished = 1;

    std::int32_t syncId = 0;
    std::int32_t frameValue = -1;
    std::int32_t kind = 0;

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
};

// The engine's own event source carries nothing.
struct Event {};

} // namespace updateEngine

} // namespace vx::dez::update
