#pragma once
// The frame marker of the synthetic desktop: a row of 32 square cells, black for 0 and white for 1,
// carrying a display's slot (8 bits) and a frame number (24 bits). Cells of 16 pixels survive
// lossy coding, so that the side that displays the stream can tell which frame it shows.

#include <cstdint>
#include <functional>
#include <optional>

namespace vx::host {

struct FrameMark {
    std::uint8_t slot = 0;
    std::uint32_t frame = 0; // 24 bits

    bool operator==(const FrameMark&) const = default;
};

constexpr int FrameMarkerCells = 32;
constexpr int FrameMarkerCell = 16;
constexpr int FrameMarkerWidth = FrameMarkerCells * FrameMarkerCell;

// Whether the cell at that index is white for the mark.
bool frameMarkerBit(const FrameMark& mark, int cell);

// Reads a mark through a sampler of the green level at a point of the picture, cell centres at
// (left + 16 i + 8, top + 8); nothing when a cell is neither clearly dark nor clearly light.
std::optional<FrameMark> readFrameMark(int left, int top,
                                       const std::function<int(int x, int y)>& green);

} // namespace vx::host
