#pragma once

#include <cstdint>

namespace vx::sys {

// The input of a CVT construction, and the shape of a mode request in EDID synthesis.
struct CvtRequest {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t refresh = 0;
    // 1: reduced blanking, 0: standard blanking.
    std::int32_t reducedBlanking = 0;

    friend bool operator==(const CvtRequest&, const CvtRequest&) = default;
};

} // namespace vx::sys
