#pragma once
// The payload of a CEA-861 HDMI vendor-specific data block (IEEE OUI 03 0C 00).

#include "core/monitor/timing/VideoTiming.h"

#include <cstdint>

namespace vx::sys {

struct HdmiVendorBlock {
    HdmiVendorBlock() = default;
    // From a data block, header byte first; its payload (the length of the header's low five
    // bits) is copied only for an HDMI block of length 4 to 30. The caller guarantees that the
    // header and its payload are readable. Null gives an empty record.
    explicit HdmiVendorBlock(const std::uint8_t* dataBlock);

    // The valid timings of the block's HDMI VICs, in block order.
    VideoTimings vicTimings() const;

    // Positions count from 0 at the first OUI byte.
    std::uint8_t buffer[31] = {};
    std::int32_t length = 0;
};

} // namespace vx::sys
