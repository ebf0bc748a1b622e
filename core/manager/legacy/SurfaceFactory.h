#pragma once
// Makes the surface a device window draws from: a canvas surface seen through a transform.

#include "core/pixel/geometry/Transform.h"
#include "core/pixel/surface/Surface.h"

#include <memory>

namespace vx::nazo {

class SurfaceFactory {
public:
    virtual ~SurfaceFactory() = default;
    // Null when no surface can be made for the transform.
    virtual std::unique_ptr<sys::Surface> create(const sys::geometry::Transform& transform,
                                                 const sys::Surface& surface) = 0;
};

// The surface's own transformed view.
class TransformedSurfaceFactory : public SurfaceFactory {
public:
    std::unique_ptr<sys::Surface> create(const sys::geometry::Transform& transform,
                                         const sys::Surface& surface) override {
        return surface.transformed(transform);
    }
};

} // namespace vx::nazo
