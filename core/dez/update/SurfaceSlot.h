#pragma once
// What the update engine knows of one surface id: the surface over the source's pixels, how it
// is placed on the canvas, and what changed in it since the last render.

#include "core/dez/update/UpdateOp.h"
#include "core/pixel/geometry/DamageCell.h"
#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Transform.h"
#include "core/pixel/surface/Surface.h"

#include <cstdint>
#include <memory>

namespace vx::dez::update {

// Change of a placement since the last render: new minus old.
struct MoveDelta {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    std::int32_t dw = 0;
    std::int32_t dh = 0;

    bool isZero() const { return dx == 0 && dy == 0 && dw == 0 && dh == 0; }
    friend bool operator==(const MoveDelta&, const MoveDelta&) = default;
};

struct SurfaceSlot {
    static constexpr std::uint32_t Defined = 1;
    static constexpr std::uint32_t Placed = 2;
    static constexpr std::uint32_t Readable = 4;
    static constexpr std::uint32_t MoveAssembling = 8;

    SurfaceSlot() { reset(); }
    SurfaceSlot(const SurfaceSlot&) = delete;
    SurfaceSlot& operator=(const SurfaceSlot&) = delete;

    bool has(std::uint32_t flag) const { return (flags & flag) != 0; }
    bool hasColourKey() const { return colourKey != noColourKey; }

    // Placement, source rectangle and move cleared, flags 1, 2 and 8 cleared and 4 set, no whole
    // damage, no key, level 0; both damage maps one clean cell over their own rectangles.
    void reset();
    // The map becomes the rectangle with one cell of the value.
    static void setMap(sys::DamageMap& map, const sys::geometry::RectL& rect,
                       const sys::DamageCell& value);

    // The surface over the source's pixels, identity transform.
    std::unique_ptr<sys::Surface> surface;
    // The surface as placed on the canvas: the engine's own reader (bounds, colour keys).
    std::unique_ptr<sys::Surface> view;
    // Surface to canvas (the view's transform) and back.
    sys::geometry::Transform surfaceToCanvas;
    sys::geometry::Transform canvasToSurface;
    sys::geometry::RectL placement;
    sys::geometry::RectL sourceRect;
    MoveDelta moveDelta;
    std::uint32_t flags = 0;
    bool wholeDamage = false;
    std::uint32_t colourKey = noColourKey;
    std::int16_t zOrder = 0;
    sys::DamageMap damage;
    sys::DamageMap moveMap;
};

} // namespace vx::dez::update
