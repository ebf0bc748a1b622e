#pragma once
// The caller side of a canvas's update engine: it owns the engine thread, turns viewer requests
// into engine commands, passes the engine's events on to its own subscribers (the canvas), and
// hands out the update sink that the source's painter writes.
//
// Callers serialise among themselves (the canvas calls under its lock). No call waits for ever:
// a synchronous call gives up after SyncTimeoutUs, and once the engine thread has ended every
// call answers false at once.

#include "core/dez/update/EngineEventRelay.h"
#include "core/dez/update/UpdateEngineThread.h"
#include "core/dez/update/UpdateEngineTypes.h"
#include "core/sys/libutils/event/EventTemplate.h"

#include <cstdint>

namespace vx::dez::update {

class UpdateEngine : public UpdateEngineTypes::Controller,
                     public sys::EventTemplate<UpdateEngineEvent>::Source {
public:
    static constexpr std::uint32_t SliceUs = 200000;
    // The longest a synchronous call waits for the engine: far beyond the time one pass of the
    // engine loop takes, short enough that a stuck engine is reported instead of hanging the
    // canvas.
    static constexpr std::uint32_t SyncTimeoutUs = 5000000;
    static constexpr std::uint32_t StopTimeoutUs = 10000000;

    explicit UpdateEngine(const sys::Identity* parent, std::uint32_t syncTimeoutUs = SyncTimeoutUs);
    ~UpdateEngine() override;

    // Synchronous: true once the engine has executed the command. An addition or move that
    // times out is withdrawn (or, for an addition already under way, undone by the engine), so
    // the engine never acts on it later. A removal that times out is carried out when the
    // engine gets to it.
    bool addViewer(ICanvasViewer* viewer, const CanvasPlacement& placement);
    bool moveViewer(ICanvasViewer* viewer, const CanvasPlacement& placement);
    bool removeViewer(ICanvasViewer* viewer);
    // Queued only: true once the command is in the engine's queue.
    bool sendToViewer(ICanvasViewer* viewer, const CanvasMessage& message);
    // Returns once the engine thread has reported Stopped (or after StopTimeoutUs, with an
    // error line).
    void stop();

    sys::FifoWriter<_UpdateOp>& getUpdateSink();

private:
    // The tests' view of the engine thread's state.
    friend struct UpdateEngineTestAccess;

    UpdateEngineThread& thread();
    bool engineEnded();
    bool synchronous(updateEngine::Command command, bool withdrawable);
    bool queue(const updateEngine::Command& command);
    void drainStateEvents();

    const std::uint32_t syncTimeoutUs_;
    EngineEventRelay relay_;
};

} // namespace vx::dez::update
