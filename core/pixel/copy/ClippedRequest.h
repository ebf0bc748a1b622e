#pragma once
// The part of a copy request that lies on the destination, where both copies start placing it.

#include "core/pixel/copy/PixelCopyFunction.h"

#include <optional>

namespace vx::sys {

struct ClippedRequest {
    geometry::RectL rect;
    // The target-space point of the clipped request's top-left pixel.
    double targetX = 0;
    double targetY = 0;
};

// Nothing when the request misses the destination.
inline std::optional<ClippedRequest>
clipRequest(const geometry::RectL& rect, const pixel::FrameBuffer& destination, CopyOrigin origin) {
    const geometry::RectL clipped =
        geometry::intersect(rect, {0, 0, destination.width, destination.height});
    if (clipped.width <= 0 || clipped.height <= 0)
        return std::nullopt;
    return ClippedRequest{clipped, static_cast<double>(clipped.x) + origin.x,
                          static_cast<double>(clipped.y) + origin.y};
}

} // namespace vx::sys
