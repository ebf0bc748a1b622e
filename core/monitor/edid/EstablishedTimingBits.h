#pragma once
// Which bit of EDID bytes 35 to 37 names which established timing, in listing order. Bits 6 to 0
// of byte 37 (manufacturer's timings) name none, and neither does byte 36 bit 4: that timing,
// 1024 x 768 at 87 Hz, is interlaced, and like every other interlaced timing it is left out
// rather than offered as a progressive mode no such monitor can show.

#include <cstddef>
#include <cstdint>

namespace vx::sys {

struct EstablishedTimingBit {
    std::size_t byte;
    unsigned bit;
    // Index for VideoTiming::standard.
    std::int32_t index;
};

inline constexpr EstablishedTimingBit establishedTimingBits[] = {
    {35, 0, 8},  {35, 1, 7},  {35, 2, 2},  {35, 3, 1},  {35, 4, 3},  {35, 5, 0},
    {35, 6, 5},  {35, 7, 4},  {36, 0, 17}, {36, 1, 12}, {36, 2, 13}, {36, 3, 14},
    {36, 5, 11}, {36, 6, 10}, {36, 7, 9},  {37, 7, 16},
};

} // namespace vx::sys
