#pragma once
// The two-byte EDID standard timing code: first byte in the low half. Low byte width / 8 - 31,
// bits 8-13 refresh - 60, bits 14-15 aspect (0 16:10, 1 4:3, 2 5:4, 3 16:9).

#include "core/monitor/timing/CvtRequest.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vx::sys {

// 0x0101 (both bytes 1) marks an unused slot.
constexpr std::uint16_t unusedStandardTiming = 0x0101;

struct StandardTimingSize {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t refresh = 0;
};

inline bool isStandardTimingUsed(std::uint16_t code) {
    return code != unusedStandardTiming;
}

// Every code decodes; the height is rounded to the nearest line.
StandardTimingSize decodeStandardTiming(std::uint16_t code);

// Nothing unless refresh is 60 to 123, width 248 to 2288 and width : height is exactly one of the
// four aspects.
std::optional<std::uint16_t> encodeStandardTiming(std::int32_t width, std::int32_t height,
                                                  std::int32_t refresh);

// Writes the code of every request that encodes, in request order, as byte pairs (low byte first)
// from out on, and returns their number. Callers pass at most 255 encodable requests.
std::uint8_t writeStandardTimings(const std::vector<CvtRequest>& requests, std::uint8_t* out);

} // namespace vx::sys
