#include "core/device/topology/ModeFilters.h"

namespace vx::nazo::vx3::device {

bool No4kHdmi::keep(const sys::VideoTiming& timing, std::uint32_t connectorKind) const {
    if (connectorKind != Hdmi)
        return true;
    return timing.horizontal.active <= MaxWidth && timing.vertical.active <= MaxHeight;
}

bool NoHdReady::keep(const sys::VideoTiming& timing, std::uint32_t) const {
    return !(timing.horizontal.active == 1366 && timing.vertical.active == 768);
}

bool TindleTileLimit::keep(const sys::VideoTiming& timing, std::uint32_t) const {
    const std::uint64_t columns =
        (std::uint64_t{timing.horizontal.active} + TileWidth - 1) / TileWidth;
    const std::uint64_t rows =
        (std::uint64_t{timing.vertical.active} + TileHeight - 1) / TileHeight;
    return columns * rows <= MaxTiles;
}

} // namespace vx::nazo::vx3::device
