#pragma once
// How far what an adapter shows is from the XRGB picture it was sent: the measure the drawing
// tests hold the lossy encoder chains to.

#include "tools/streamdecode/DecodedFrameStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vx::nazo::vx3::device::test {

// The largest difference of a colour component between the shown picture and the width x height
// XRGB words, rows top down; 256 when the adapter shows less than that size.
inline int largestColourError(const std::uint32_t* words, int width, int height,
                              const encoder::test::Picture& shown) {
    if (shown.width < width || shown.height < height)
        return 256;
    int largest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint32_t w = words[y * width + x];
            const int want[3] = {int(w >> 16 & 0xFF), int(w >> 8 & 0xFF), int(w & 0xFF)};
            const auto got = shown.at(x, y);
            for (int k = 0; k < 3; ++k)
                largest = std::max(largest, std::abs(want[k] - int{got[k]}));
        }
    return largest;
}

} // namespace vx::nazo::vx3::device::test
