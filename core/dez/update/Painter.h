#pragma once
// What the update canvas asks of a source's painter: where to write its update operations, and
// when to pause and resume as the update engine finishes frames and asks for new ones.

#include "core/dez/update/UpdateOp.h"
#include "core/sys/threads/Fifo.h"

#include <cstdint>

namespace vx::dez::update {

class Painter {
public:
    virtual ~Painter() = default;
    // The sink of the update engine, or null: stop writing. Called by the canvas under its lock.
    virtual void setUpdateSink(sys::FifoWriter<_UpdateOp>* sink) = 0;
    // Called on the update engine's event thread. Frames held: the viewers still reading a
    // frame handed out (UpdateEngineEvent::framesHeld).
    virtual void resume(std::int32_t syncId, std::int32_t frameValue, std::int32_t framesHeld) = 0;
    virtual void pause(std::int32_t framesHeld) = 0;
};

} // namespace vx::dez::update
