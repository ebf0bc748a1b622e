#pragma once
// The fields of an 18-byte detailed timing descriptor, as the timing and its text both read them.

#include <cstdint>

namespace vx::sys {

// One axis, in pixels or lines: the offset is the front porch, the border lies on each side.
struct DetailedTimingAxis {
    // What is left of the blanking behind the sync.
    int backPorch() const { return blank - 2 * border - offset - sync; }

    int active;
    int blank;
    int offset;
    int sync;
    int border;
};

struct DetailedTimingFields {
    DetailedTimingAxis horizontal;
    DetailedTimingAxis vertical;
    std::uint8_t flags;
};

// d points at the descriptor's 18 bytes; its pixel clock (bytes 0-1) and image size are left to
// the caller.
inline DetailedTimingFields detailedTimingFields(const std::uint8_t* d) {
    return {.horizontal = {.active = d[2] | (d[4] >> 4) << 8,
                           .blank = d[3] | (d[4] & 0x0F) << 8,
                           .offset = d[8] | ((d[11] >> 6) & 0x03) << 8,
                           .sync = d[9] | ((d[11] >> 4) & 0x03) << 8,
                           .border = d[15]},
            .vertical = {.active = d[5] | (d[7] >> 4) << 8,
                         .blank = d[6] | (d[7] & 0x0F) << 8,
                         .offset = (d[10] >> 4) | ((d[11] >> 2) & 0x03) << 4,
                         .sync = (d[10] & 0x0F) | (d[11] & 0x03) << 4,
                         .border = d[16]},
            .flags = d[17]};
}

} // namespace vx::sys
