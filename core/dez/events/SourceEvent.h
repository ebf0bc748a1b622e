#pragma once
// What a source tells the viewer it is joined to. One builder per kind; the fields a kind does
// not use are zero, the canvas empty and the state the default.

#include "core/dez/canvas/ISourceCanvas.h"
#include "core/dez/events/State.h"
#include "core/monitor/modes/DisplayMode.h"
#include "core/pixel/geometry/Rotation.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace vx::dez {

struct SourcePoint {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const SourcePoint&, const SourcePoint&) = default;
};

struct SourceEvent {
    static constexpr std::int32_t RequestViewerCapabilities = 0;
    static constexpr std::int32_t NotifyMode = 1;
    static constexpr std::int32_t NotifyCanvas = 2;
    static constexpr std::int32_t NotifyState = 3;
    static constexpr std::int32_t NotifyRotation = 4;

    std::int32_t kind = RequestViewerCapabilities;
    sys::DisplayMode mode;
    SourcePoint position;
    // Empty: attach to no canvas.
    std::shared_ptr<IViewerCanvas> canvas;
    State state;
    sys::geometry::Rotation rotation = sys::geometry::Rotation::Rotate0;
    std::int32_t rotationDetail = 0;

    static SourceEvent requestViewerCapabilities();
    static SourceEvent notifyMode(const sys::DisplayMode& mode, const SourcePoint& position);
    static SourceEvent notifyCanvas(std::shared_ptr<IViewerCanvas> canvas);
    static SourceEvent notifyState(const State& state);
    static SourceEvent notifyRotation(sys::geometry::Rotation rotation, std::int32_t detail);
};

// The kind's name ("NotifyMode", ...), or "Unknown Enumerator Value (n)".
std::string sourceEventKindName(std::int32_t kind);
// The kind's name with its payload: ", mode: ", ", canvas: ", ", state: ", ", rotation: ".
std::ostream& operator<<(std::ostream& stream, const SourceEvent& event);

// A rotation's name ("0", "90", ... "DiagonalFlipTLBR"), or "Unknown Enumerator Value (n)".
std::string rotationName(sys::geometry::Rotation rotation);

} // namespace vx::dez
