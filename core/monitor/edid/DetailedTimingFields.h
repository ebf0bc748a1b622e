#pragma once
// The fields of an 18-byte detailed timing descriptor, as the timing and its text both read them.

#include <cstdint>

namespace vx::sys {

struct DetailedTimingFields {
    int hActive = 0;
    int hBlank = 0;
    int vActive = 0;
    int vBlank = 0;
    // The front porches.
    int hOffset = 0;
    int vOffset = 0;
    int hSync = 0;
    int vSync = 0;
    int hBorder = 0;
    int vBorder = 0;
    std::uint8_t flags = 0;
};

// d points at the descriptor's 18 bytes; its pixel clock (bytes 0-1) and image size are left to
// the caller.
inline DetailedTimingFields detailedTimingFields(const std::uint8_t* d) {
    DetailedTimingFields f;
    f.hActive = d[2] | (d[4] >> 4) << 8;
    f.hBlank = d[3] | (d[4] & 0x0F) << 8;
    f.vActive = d[5] | (d[7] >> 4) << 8;
    f.vBlank = d[6] | (d[7] & 0x0F) << 8;
    f.hOffset = d[8] | ((d[11] >> 6) & 0x03) << 8;
    f.hSync = d[9] | ((d[11] >> 4) & 0x03) << 8;
    f.vOffset = (d[10] >> 4) | ((d[11] >> 2) & 0x03) << 4;
    f.vSync = (d[10] & 0x0F) | (d[11] & 0x03) << 4;
    f.hBorder = d[15];
    f.vBorder = d[16];
    f.flags = d[17];
    return f;
}

} // namespace vx::sys
