#pragma once
// The request from which a pixel copy function is made.

#include "core/pixel/format/FourCC.h"
#include "core/pixel/geometry/Transform.h"

namespace vx::sys {

struct PixelCopyParams {
    // Maps source pixel coordinates onto target coordinates.
    geometry::Transform transform;
    FourCC source;
    FourCC destination;
};

} // namespace vx::sys
