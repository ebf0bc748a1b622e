/*
 * Gives concrete surfaces an origin, fixed at construction, and subtracts it from requests to find
 * the buffer pixels behind them.
 */
#include "core/pixel/surface/BaseSurface.h"

#include "core/pixel/geometry/PixelRounding.h"
#include "core/pixel/surface/SurfaceFactory.h"

namespace vx::sys {

namespace {
geometry::Point translationOf(const geometry::Transform& transform) {
    const geometry::Transform::Decomposition d = geometry::Transform::decompose(transform);
    return {d.tx, d.ty};
}
} // namespace

BaseSurface::BaseSurface(const pixel::ConstFrameBuffer& buffer,
                         const geometry::Transform& transform)
    : BaseSurface(buffer, transform, translationOf(transform)) {}

BaseSurface::BaseSurface(const pixel::ConstFrameBuffer& buffer,
                         const geometry::Transform& transform, geometry::Point origin)
    : Surface(buffer, transform), origin_(origin) {}

// The product applies this surface's own transform first and u after it, so u acts on the
// coordinates that reads of this surface take.
std::unique_ptr<Surface> BaseSurface::transformed(const geometry::Transform& u) const {
    return createSurface(frameBuffer(), geometry::Transform::product(transform(), u));
}

// Only the address and pitch change. Width, height and origin stay, so the new memory must hold an
// image of the same size.
void BaseSurface::setBuffer(const std::uint8_t* newData, std::int32_t newPitch) {
    data = newData;
    pitch = newPitch;
}

geometry::RectL BaseSurface::pixelRect(const geometry::RectD& rect) const {
    return geometry::clippedOuterRect(
        {rect.x - origin_.x, rect.y - origin_.y, rect.width, rect.height}, {0, 0, width, height});
}

} // namespace vx::sys
