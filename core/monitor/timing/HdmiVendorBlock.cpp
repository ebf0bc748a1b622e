/*
 * Copies the payload of an HDMI vendor block into a fixed buffer and looks up the timings its
 * codes name, holding each position against the payload length.
 */
#include "core/monitor/timing/HdmiVendorBlock.h"

#include <algorithm>

namespace vx::sys {

HdmiVendorBlock::HdmiVendorBlock(const std::uint8_t* dataBlock) {
    if (!dataBlock)
        return;
    length = dataBlock[0] & 0x1F;
    // A rejected block keeps its length but leaves the buffer zero, so vicTimings finds no flag
    // set and returns nothing.
    if ((dataBlock[0] >> 5) != 3 || length < 4 || length > 30)
        return;
    if (dataBlock[1] != 0x03 || dataBlock[2] != 0x0C || dataBlock[3] != 0x00)
        return;
    std::copy(dataBlock + 1, dataBlock + 1 + length, buffer);
}

VideoTimings HdmiVendorBlock::vicTimings() const {
    VideoTimings timings;
    if (length <= 8)
        return timings;
    const std::uint8_t flags = buffer[7];
    int base = 8;
    // Optional byte pairs move the count: flags 0xA0 give base 10, the count in byte 11 and codes
    // from byte 12.
    if (flags & 0x80)
        base = (flags & 0x40) ? 12 : 10;
    if (base + 1 >= length || !(flags & 0x20))
        return timings;
    const int count = buffer[base + 1] >> 5;
    if (count == 0 || base + 2 >= length)
        return timings;
    for (int position = base + 2; position < base + 2 + count && position < length; ++position) {
        bool found = false;
        const VideoTiming timing = VideoTiming::fromHdmiVic(buffer[position] & 0x7F, found);
        if (found && timing.isValid())
            timings.push_back(timing);
    }
    return timings;
}

} // namespace vx::sys
