#pragma once
// Tiles of 64 x 64 pixels laid from the frame's top-left corner; the last column and row are
// clipped to the frame. A tile's index is tileRow x tilesPerRow + tileColumn.

#include "core/pixel/geometry/Rect.h"

#include <cstdint>

namespace vx::tk::gpu {

struct TileGrid {
    static constexpr std::uint32_t TileSize = 64;

    std::uint32_t width = 0;
    std::uint32_t height = 0;

    std::uint32_t tilesPerRow() const { return (width + TileSize - 1) / TileSize; }
    std::uint32_t tileRows() const { return (height + TileSize - 1) / TileSize; }
    std::uint32_t tileCount() const { return tilesPerRow() * tileRows(); }

    // The tile's rectangle clipped to the frame; empty for an index past the grid.
    sys::geometry::RectL tileRect(std::uint32_t index) const {
        const std::uint32_t perRow = tilesPerRow();
        if (perRow == 0 || index >= tileCount())
            return {};
        const std::uint32_t x = (index % perRow) * TileSize;
        const std::uint32_t y = (index / perRow) * TileSize;
        const std::uint32_t w = width - x < TileSize ? width - x : TileSize;
        const std::uint32_t h = height - y < TileSize ? height - y : TileSize;
        return {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
    }
};

} // namespace vx::tk::gpu
