#pragma once
// What every tile-group encoder does with a frame's tile groups, and the row operation of the
// coders that the parallel encoder may run side by side.

#include "core/encoder/groups/TileGroup.h"
#include "core/pixel/geometry/Rect.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoderstats {
class StatsGatherer;
}

namespace vx::nazo::vx3::encoder {

class TileSink;

// Called by one thread at a time, the head's rendering thread; fill, setSize and setPacking only
// between frames.
class TileGroupEncoder {
public:
    virtual ~TileGroupEncoder() = default;
    // A DMA pixel format number; coders that code only one packing throw std::runtime_error
    // "Packing not supported" for another.
    virtual void setPacking(int format) = 0;
    virtual void setSize(std::int32_t width, std::int32_t height) = 0;
    // colour: 0x00RRGGBB.
    virtual void fill(const sys::geometry::RectL& rect, std::uint32_t colour) = 0;
    virtual void selectChannel(int channel) = 0;
    // Codes every group in list order.
    virtual void encode(const std::vector<TileGroup>& groups, TileSize tile) = 0;
    virtual bool isParallel() const = 0;
};

class RowTileGroupEncoder : public TileGroupEncoder {
public:
    // Codes one row of tiles with the given tile sink and gatherer. Safe to call from several
    // threads at once with different sinks, as long as their rows do not overlap.
    virtual void encodeRow(const TileGroup& row, TileSize tile, TileSink& encoder,
                           encoderstats::StatsGatherer& gatherer) = 0;
};

} // namespace vx::nazo::vx3::encoder
