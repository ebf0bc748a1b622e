#pragma once
// The records of a device window's command queue and the states of its dispatcher.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/surface/Surface.h"

#include <cstdint>
#include <string>

namespace vx::dez::update::deviceWindow {

// One queued call. Pointers of the synchronous kinds (0 to 3, 7) point to the caller's data,
// which lives until the dispatcher has executed the command; those of a render point to the
// engine's frame data, which lives until the frame is answered.
struct Command {
    static constexpr std::int32_t SetPlacement = 0;
    static constexpr std::int32_t AddSurface = 1;
    static constexpr std::int32_t RemoveSurface = 2;
    static constexpr std::int32_t SetCanvasState = 3;
    static constexpr std::int32_t Render = 4;
    static constexpr std::int32_t DeliverMessage = 5;
    static constexpr std::int32_t SignalIdle = 6;
    static constexpr std::int32_t Stop = 7;

    std::int32_t kind = -1;
    // The surface id of kinds 1 and 2, the frame number of kind 4.
    std::uint32_t number = 0;
    const CanvasPlacement* placement = nullptr;
    const sys::Surface* surface = nullptr;
    const sys::CompositionMap* canvasState = nullptr;
    const sys::DamageMap* damage = nullptr;
    const FrameInfo* frame = nullptr;
    CanvasMessage message;
    // Synchronous kinds: set by the dispatcher, before the command leaves the queue, when the
    // strategy failed it.
    bool* failed = nullptr;
};

enum class State : std::uint32_t {
    Initializing = 0,
    Running = 1,
    Stopping = 2,
    Stopped = 3,
};

// "Initializing", "Running", "Stopping", "Stopped", or the number.
std::string stateName(State state);

} // namespace vx::dez::update::deviceWindow
