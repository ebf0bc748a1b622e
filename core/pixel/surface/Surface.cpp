/*
 * Places a buffer on its target once, at construction, and works out how many rows a reader may
 * ask for at a time. The constructor maps two opposite corners of the buffer through the transform
 * and then derives the band height from those bounds, so the bounds must be initialised first. The
 * combined read hands both planes to read565And323 in one buffer.
 */
#include "core/pixel/surface/Surface.h"

#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/geometry/PixelRounding.h"

#include <algorithm>

namespace vx::sys {

namespace {

constexpr std::int32_t viewPixelCapacity = 32768;

std::int32_t computeBandHeight(const pixel::ConstFrameBuffer& buffer, const geometry::RectD& bounds,
                               const geometry::Transform& transform) {
    const std::int64_t extent = geometry::snapUp(std::max(bounds.width, bounds.height));
    const std::int64_t m = std::max<std::int64_t>({buffer.width, buffer.height, extent});
    // A 1920 x 1080 buffer at scale 1 gives 32768 / 1922 = 17 rows, of which 15 remain after the 2
    // taken off below. Reduction shrinks the result through s, while enlargement cannot raise it
    // above g.
    const std::int64_t g = viewPixelCapacity / (m + 2);
    const geometry::Transform::Decomposition d = geometry::Transform::decompose(transform);
    const double s = std::min(d.scaleX, d.scaleY);
    const std::int64_t rows =
        std::min<std::int64_t>(geometry::snapDown(static_cast<double>(g) * s), g);
    return static_cast<std::int32_t>(std::max<std::int64_t>(rows - 2, 1));
}

} // namespace

Surface::Surface(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform)
    : pixel::ConstPixelBuffer{buffer}, transform_(transform),
      bounds_(geometry::normalizeRect(
          geometry::Transform::apply(transform, {0, 0}),
          geometry::Transform::apply(
              transform, {static_cast<double>(buffer.width), static_cast<double>(buffer.height)}))),
      bandHeight_(computeBandHeight(buffer, bounds_, transform)) {}

Surface::~Surface() = default;

void Surface::readSplit(const geometry::RectD& rect, std::uint16_t* buffer) const {
    const std::int64_t spanWidth =
        std::int64_t{geometry::snapUp(rect.x + rect.width)} - geometry::snapDown(rect.x);
    const std::int64_t spanHeight =
        std::int64_t{geometry::snapUp(rect.y + rect.height)} - geometry::snapDown(rect.y);
    // Counted from the unclipped request, so a 10 x 4 rectangle on whole coordinates puts the 323
    // plane 40 words in even when fewer pixels are delivered. A negative span counts as 0.
    const auto pixels = static_cast<std::ptrdiff_t>(std::max<std::int64_t>(spanWidth, 0) *
                                                    std::max<std::int64_t>(spanHeight, 0));
    read565And323(rect, buffer, reinterpret_cast<std::uint8_t*>(buffer + pixels));
}

} // namespace vx::sys
