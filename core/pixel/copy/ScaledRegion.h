#pragma once
// Which destination pixels the scaled copy writes, and the source pixel each one samples.

#include "core/pixel/copy/PixelCopyFunction.h"

namespace vx::sys {

// The destination pixels lying wholly inside the source's image, within the request clipped to
// the destination: columns left to right - 1, rows top to bottom - 1.
struct ScaledRegion {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    bool empty() const { return right <= left || bottom <= top; }
};

// For a transform that neither keeps nor swaps the axes (a turn by another angle, a shear), the
// region is the box around the image of the whole request and each pixel is written only when
// its sample lies inside the source (see sampleOutside).
ScaledRegion findScaledRegion(const geometry::Transform& forward,
                              const geometry::Transform& inverse,
                              const pixel::ConstFrameBuffer& source,
                              const pixel::FrameBuffer& destination, const geometry::RectL& rect,
                              CopyOrigin origin);

struct SourcePixel {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// The source pixel that destination pixel (x, y) takes: the source pixel under the corner of the
// pixel's image that lies lowest in source space. target is (x + origin.x, y + origin.y).
SourcePixel samplePixel(const geometry::Transform& inverse, double targetX, double targetY);

// The source pixel along one axis for a transform that keeps or swaps the axes: the pixel under
// the lower of the images of target and target + 1 under `scale`·v + `offset`, moved inside
// 0 to limit - 1 (an edge within the tolerance of a whole pixel can otherwise give -1 or limit).
std::int32_t sampleAxis(double scale, double offset, double target, std::int32_t limit);

} // namespace vx::sys
