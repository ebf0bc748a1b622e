#pragma once
// The records of a device window's command queue and the states of its dispatcher.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/surface/Surface.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vx::dez::update::deviceWindow {

// One queued call. It carries copies of what the dispatcher reads, so that a call whose caller
// stopped waiting for it reads nothing of the caller's after the caller has moved on. The only
// pointer is the view of kind 1, which its owner keeps until the window was told to drop it.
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
    CanvasPlacement placement;
    const sys::Surface* surface = nullptr;
    std::shared_ptr<const sys::CompositionMap> canvasState;
    std::shared_ptr<const sys::DamageMap> damage;
    FrameInfo frame;
    CanvasMessage message;
    // Synchronous kinds: set by the dispatcher, before the command leaves the queue, when the
    // strategy failed it. Shared, since the caller may have stopped waiting.
    std::shared_ptr<std::atomic<bool>> failed;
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
