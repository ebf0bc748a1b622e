#pragma once
// Where the unscaled copy reads and writes: the request clipped to the destination, the source
// pixels behind it clipped to the source, and the block placed back through the transform.

#include "core/pixel/copy/PixelCopyFunction.h"

namespace vx::sys {

struct UnscaledBlock {
    // Empty (width or height 0) when nothing is to be copied.
    geometry::RectL source;
    // Of the destination rectangle only x and y count: the block has the source's size.
    geometry::RectL destination;

    bool empty() const { return source.width <= 0 || source.height <= 0; }
};

// The block always lies inside the source and inside the request clipped to the destination:
// a translation by a fraction of a pixel or a scale just off 1, which can place it one pixel
// before the request, loses that column or row instead of writing outside.
UnscaledBlock placeUnscaledBlock(const geometry::Transform& forward,
                                 const geometry::Transform& inverse,
                                 const pixel::ConstFrameBuffer& source,
                                 const pixel::FrameBuffer& destination, const geometry::RectL& rect,
                                 CopyOrigin origin);

} // namespace vx::sys
