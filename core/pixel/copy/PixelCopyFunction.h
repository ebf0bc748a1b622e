#pragma once
// A copy of a rectangle of pixels from a source frame buffer into a destination frame buffer,
// converting the pixel format and placing the pixels through one transform.

#include "core/pixel/copy/PixelCopyParams.h"
#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/geometry/Rect.h"
#include "core/pixel/geometry/Transform.h"

#include <cstdint>

namespace vx::sys {

// The target-space position of a destination's top-left pixel: destination pixel (x, y) stands
// for the target point (x + origin.x, y + origin.y).
struct CopyOrigin {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Made by createPixelCopyFunction for one request and fixed from then on: the pair of pixel
// types by its class, the transform and its inverse by the copy of the request it keeps. Holds
// no lock and changes nothing when it copies, so copies on several threads into separate
// destinations do not disturb each other; the owner must not delete it during a copy.
class PixelCopyFunction {
public:
    PixelCopyFunction(const PixelCopyFunction&) = delete;
    PixelCopyFunction& operator=(const PixelCopyFunction&) = delete;
    virtual ~PixelCopyFunction();

    // Fills the rectangle of the destination (destination coordinates) from the source pixels
    // behind it. Writes only destination pixels inside the rectangle clipped to the destination
    // and reads only source pixels inside the source; pixels without a source pixel behind them
    // keep their values. Throws nothing, allocates nothing, and trusts the buffers to be of the
    // object's types and their descriptions to match their memory.
    virtual void copy(const pixel::ConstFrameBuffer& source, pixel::FrameBuffer& destination,
                      const geometry::RectL& rect, CopyOrigin origin) const = 0;
    // With the destination's top-left pixel at the target's origin.
    void copy(const pixel::ConstFrameBuffer& source, pixel::FrameBuffer& destination,
              const geometry::RectL& rect) const {
        copy(source, destination, rect, CopyOrigin{});
    }

    const PixelCopyParams& params() const { return params_; }
    // Maps target coordinates back onto source coordinates.
    const geometry::Transform& inverse() const { return inverse_; }

protected:
    explicit PixelCopyFunction(const PixelCopyParams& params);

private:
    PixelCopyParams params_;
    geometry::Transform inverse_;
};

} // namespace vx::sys
