/*
 * Shows a buffer elsewhere on its target by moving the request instead of the pixels: the reads
 * subtract the view's origin and let the inner direct surface deliver.
 */
#include "core/pixel/surface/TranslateSurface.h"

#include "core/pixel/surface/SurfaceFactory.h"

#include <stdexcept>

namespace vx::sys {

TranslateSurface::TranslateSurface(const pixel::ConstFrameBuffer& buffer,
                                   const geometry::Transform& transform)
    : BaseSurface(buffer, transform),
      inner_(createSurface(buffer, geometry::Transform::identity())) {
    // The identity transform leads the factory past the views, so it cannot come back to this
    // constructor.
    if (!inner_)
        throw std::runtime_error("Couldn't create translated surface!");
}

// With the origin at (100, 50), a request at (110, 60) reads from (10, 10); the size stays.
geometry::RectD TranslateSurface::shifted(const geometry::RectD& rect) const {
    return {rect.x - origin().x, rect.y - origin().y, rect.width, rect.height};
}

void TranslateSurface::read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                                     std::uint8_t* plane323) const {
    inner_->read565And323(shifted(rect), plane565, plane323);
}

void TranslateSurface::read565(const geometry::RectD& rect, std::uint16_t* plane) const {
    inner_->read565(shifted(rect), plane);
}

void TranslateSurface::readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const {
    inner_->readXrgb(shifted(rect), plane);
}

void TranslateSurface::setBuffer(const std::uint8_t* newData, std::int32_t newPitch) {
    BaseSurface::setBuffer(newData, newPitch);
    // The inner surface was built with a buffer description of its own, so both have to be told.
    inner_->setBuffer(newData, newPitch);
}

} // namespace vx::sys
