#pragma once
// Where the tile-group renderer hands a head's frame: its settings between frames, its fill
// regions and the changed regions of each frame.

#include "core/encoder/groups/TileGroup.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {

// A rectangle of the full-resolution frame painted with one value instead of coded pixels.
struct FillRegion {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t value = 0;
    friend bool operator==(const FillRegion&, const FillRegion&) = default;
};

struct PixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Called by one thread at a time, the head's rendering thread.
class TileGroupSink {
public:
    virtual ~TileGroupSink() = default;
    // A DMA pixel format number.
    virtual void setPacking(int format) = 0;
    virtual void setSize(PixelSize size) = 0;
    virtual void setFillRegions(const std::vector<FillRegion>& regions) = 0;
    // 0 full resolution, 3 half resolution.
    virtual void setMode(int mode) = 0;
    // The regions need not be aligned to the tile grid; their second rectangles are ignored.
    virtual void encode(const std::vector<TileGroup>& regions) = 0;
    // 0 or 1.
    virtual void selectChannel(int channel) = 0;
};

} // namespace vx::nazo::vx3::encoder
