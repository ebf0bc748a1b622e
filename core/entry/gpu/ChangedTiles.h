#pragma once
// Which tiles differ between two frames in CPU-readable memory, found in one pass down both
// frames in the order their bytes lie: a tile at a time would jump a whole pitch every 256 bytes
// and leave the memory's streaming read-ahead idle.

#include "core/entry/gpu/PixelProcessor.h"
#include "core/entry/gpu/TileGrid.h"

#include <cstdint>

namespace vx::tk::gpu {

// A frame of 4-byte pixels as mapped: its top row and the bytes from one row to the next.
struct FramePixels {
    const std::uint8_t* data = nullptr;
    std::int64_t pitch = 0;
};

// Appends to `tiles`, in row-major order, the index in `grid` of every tile with a byte that
// differs between the two frames within their first `width` x `height` pixels (no more than the
// grid's own); tiles wholly outside them are left out. Both frames must hold that many pixels;
// nothing past a row's last pixel is read. A tile's comparison stops at its first difference.
void appendChangedTiles(const TileGrid& grid, std::uint32_t width, std::uint32_t height,
                        FramePixels current, FramePixels previous, TileList& tiles);

} // namespace vx::tk::gpu
