#pragma once
// The base of the direct surfaces whose pixels all have one size.

#include "core/pixel/surface/BaseSurface.h"

namespace vx::sys {

template <int BitsPerPixel> class SimpleSurface : public BaseSurface {
public:
    static constexpr int bitsPerPixel = BitsPerPixel;

protected:
    using BaseSurface::BaseSurface;
};

} // namespace vx::sys
