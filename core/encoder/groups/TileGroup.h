#pragma once
// The hand-over of a frame's changed regions to a tile-group encoder: rectangles on the tile
// grid, each with the surfaces that contribute to it.

#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Transform.h"

#include <cstdint>
#include <list>
#include <vector>

namespace vx::sys {
class Surface;
}

namespace vx::nazo::vx3::encoder {

// One surface that contributes to a group. The surface is not owned and outlives the encode
// call that receives it.
struct TileGroupSource {
    const sys::Surface* source = nullptr;
    std::vector<sys::geometry::RectL> rects; // damaged rectangles, frame coordinates
    sys::geometry::Transform transform;
};

// The grid step: 64 x 16, or 63 x 15 on the half-resolution grid. A tile always covers the
// 64 x 16 pixels from its position, so on the smaller step neighbours overlap.
struct TileSize {
    std::int32_t width = 64;
    std::int32_t height = 16;
};

// Copied by value, sources included.
struct TileGroup {
    sys::geometry::RectL rect;
    // Where the source adapters clip the sources; all zero when the mapper hands the group on.
    sys::geometry::RectL rect2;
    std::list<TileGroupSource> sources;
};

} // namespace vx::nazo::vx3::encoder
