/*
 * Decides from active size, and for one filter the connector kind, whether a mode may stay in an
 * output's list.
 */
#include "core/device/topology/ModeFilters.h"

#include "core/encoder/TileGeometry.h"

namespace vx::nazo::vx3::device {

bool No4kHdmi::keep(const sys::VideoTiming& timing, std::uint32_t connectorKind) const {
    if (connectorKind != Hdmi)
        return true;
    // Both limits are inclusive: 2560 x 1600 stays, 2560 x 1601 goes.
    return timing.horizontal.active <= MaxWidth && timing.vertical.active <= MaxHeight;
}

bool NoHdReady::keep(const sys::VideoTiming& timing, std::uint32_t) const {
    return !(timing.horizontal.active == 1366 && timing.vertical.active == 768);
}

bool TindleTileLimit::keep(const sys::VideoTiming& timing, std::uint32_t) const {
    using encoder::tileHeight;
    using encoder::tileWidth;
    // Rounds up, since a partly covered tile counts whole. Widening to 64 bits first keeps the sum
    // and the later product from wrapping.
    const std::uint64_t columns =
        (std::uint64_t{timing.horizontal.active} + tileWidth - 1) / tileWidth;
    const std::uint64_t rows =
        (std::uint64_t{timing.vertical.active} + tileHeight - 1) / tileHeight;
    return columns * rows <= encoder::maxTilesPerFrame;
}

} // namespace vx::nazo::vx3::device
