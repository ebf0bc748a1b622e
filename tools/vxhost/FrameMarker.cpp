/*
 * Turns a mark into cells and back, highest bit first: the slot in cells 0 to 7, the frame in
 * cells 8 to 31. Writer and reader must agree on that order.
 */
#include "tools/vxhost/FrameMarker.h"

namespace vx::host {

namespace frame_marker {
// Levels a cell must clear to count; between them the cell is unreadable.
constexpr int DarkBelow = 96;
constexpr int LightAbove = 160;
} // namespace frame_marker

bool frameMarkerBit(const FrameMark& mark, int cell) {
    if (cell < 8)
        return ((mark.slot >> (7 - cell)) & 1) != 0;
    // Cell 8 shows bit 23 and cell 31 bit 0; higher bits of the frame number are not shown.
    return ((mark.frame >> (31 - cell)) & 1) != 0;
}

std::optional<FrameMark> readFrameMark(int left, int top,
                                       const std::function<int(int x, int y)>& green) {
    FrameMark mark;
    for (int cell = 0; cell < FrameMarkerCells; ++cell) {
        const int level =
            green(left + cell * FrameMarkerCell + FrameMarkerCell / 2, top + FrameMarkerCell / 2);
        int bit = 0;
        // A level of 161 reads as 1 and 95 as 0; from 96 to 160 the whole mark is given up, as one
        // wrong bit would name another frame.
        if (level > frame_marker::LightAbove)
            bit = 1;
        else if (level >= frame_marker::DarkBelow)
            return std::nullopt;
        if (cell < 8)
            mark.slot = static_cast<std::uint8_t>((mark.slot << 1) | bit);
        else
            mark.frame = (mark.frame << 1) | static_cast<std::uint32_t>(bit);
    }
    return mark;
}

} // namespace vx::host
