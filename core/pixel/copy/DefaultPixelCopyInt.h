#pragma once
// The copy function for transforms of unit scale: whole rectangles, one pixel for one pixel,
// through the rectangle converter of its pair of pixel types.

#include "core/pixel/copy/PixelCopyFunction.h"
#include "core/pixel/copy/UnscaledPlacement.h"

namespace vx::sys {

using RectConverter = void (*)(const pixel::ConstFrameBuffer&, pixel::FrameBuffer&, geometry::RectL,
                               geometry::RectL);

// The transform only moves the source: a scale within the tolerance of 1 is taken as 1, and the
// block keeps the size of the source pixels behind the request.
template <RectConverter Convert> class DefaultPixelCopyInt final : public PixelCopyFunction {
public:
    explicit DefaultPixelCopyInt(const PixelCopyParams& params) : PixelCopyFunction(params) {}

    using PixelCopyFunction::copy;
    void copy(const pixel::ConstFrameBuffer& source, pixel::FrameBuffer& destination,
              const geometry::RectL& rect, CopyOrigin origin) const override {
        const UnscaledBlock block =
            placeUnscaledBlock(params().transform, inverse(), source, destination, rect, origin);
        if (!block.empty())
            Convert(source, destination, block.source, block.destination);
    }
};

} // namespace vx::sys
