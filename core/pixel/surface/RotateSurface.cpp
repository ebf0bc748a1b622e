/*
 * Serves reads of a turned or mirrored buffer by fetching upright pixels from an inner surface and
 * reordering them. The constructor splits the orientation off the transform and gives the rest to
 * the inner surface. A read turns its request back, clips it to the buffer, then works block by
 * block: it finds the inner rectangle behind the block, reads that into scratch memory and copies
 * the pixels out through a linear index map. The three public reads differ only in the plane type
 * they pass to readTurned.
 */
#include "core/pixel/surface/RotateSurface.h"

#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/geometry/PixelRounding.h"
#include "core/pixel/surface/ReadPlanes.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <algorithm>
#include <stdexcept>

namespace vx::sys {

namespace {

using geometry::Rotation;

// Applies the transform first and the inverse orientation after it, which cancels the turn. The
// translation is turned back as well, so the result's tx and ty generally differ from those of the
// original transform.
geometry::Transform innerTransform(const geometry::Transform& transform, Rotation o) {
    return geometry::Transform::product(
        transform, geometry::Transform::rotation(geometry::inverseRotation[static_cast<int>(o)]));
}

bool swapsAxes(Rotation o) {
    return o == Rotation::Rotate90 || o == Rotation::Rotate270 || o == Rotation::DiagonalFlipTRBL ||
           o == Rotation::DiagonalFlipTLBR;
}

// Output pixel (x, y) of a w × h output comes from the inner image at
// (xx·x + xy·y + cx, yx·x + yy·y + cy).
struct PixelMap {
    int xx, xy;
    std::int32_t cx;
    int yx, yy;
    std::int32_t cy;

    std::int32_t ix(std::int32_t x, std::int32_t y) const { return xx * x + xy * y + cx; }
    std::int32_t iy(std::int32_t x, std::int32_t y) const { return yx * x + yy * y + cy; }
};

// w and h are the output's size, after any swap of axes. For Rotate90 and a source 4 wide and 3
// high, w = 3 and h = 4: output (0, 0) comes from inner (3, 0), and output (2, 3) from inner (0,
// 2).
PixelMap pixelMap(Rotation o, std::int32_t w, std::int32_t h) {
    switch (o) {
    case Rotation::Rotate90:
        return {0, -1, h - 1, 1, 0, 0};
    case Rotation::Rotate180:
        return {-1, 0, w - 1, 0, -1, h - 1};
    case Rotation::Rotate270:
        return {0, 1, 0, -1, 0, w - 1};
    case Rotation::HorizontalFlip:
        return {-1, 0, w - 1, 0, 1, 0};
    case Rotation::VerticalFlip:
        return {1, 0, 0, 0, -1, h - 1};
    case Rotation::DiagonalFlipTRBL:
        return {0, 1, 0, 1, 0, 0};
    case Rotation::DiagonalFlipTLBR:
        return {0, -1, h - 1, -1, 0, w - 1};
    case Rotation::Rotate0:
        break;
    }
    // Rotate0, like a value outside the enumerators, leaves the pixels in place.
    return {1, 0, 0, 0, 1, 0};
}

} // namespace

RotateSurface::RotateSurface(const pixel::ConstFrameBuffer& buffer,
                             const geometry::Transform& transform)
    : BaseSurface(buffer, transform),
      orientation_(geometry::Transform::decompose(transform).orientation) {
    // orientation_ is already set by the initialiser list, and the inner surface has to be built
    // from what remains. Passing the full transform on would ask for the same turn again.
    const geometry::Transform inner = innerTransform(transform, orientation_);
    innerOffset_ = {inner.tx, inner.ty};
    inner_ = createSurface(buffer, inner);
    if (!inner_)
        throw std::runtime_error("Couldn't create rotated surface!");
}

template <class Planes>
void RotateSurface::readTurned(const geometry::RectD& rect, Planes out) const {
    // The buffer pixels behind the request, in the pixel grid of the surface beneath.
    const geometry::RectD turned =
        geometry::rotateRect(rect, geometry::inverseRotation[static_cast<int>(orientation_)]);
    const geometry::RectL source = geometry::clippedOuterRect(
        {turned.x - innerOffset_.x, turned.y - innerOffset_.y, turned.width, turned.height},
        {0, 0, width, height});
    // Besides saving work, this keeps w at 1 or more, so the division for blockHeight below cannot
    // be by zero.
    if (source.width <= 0 || source.height <= 0)
        return;

    const bool swap = swapsAxes(orientation_);
    const std::int32_t w = swap ? source.height : source.width;
    const std::int32_t h = swap ? source.width : source.height;
    const PixelMap map = pixelMap(orientation_, w, h);

    // Blocks of the output whose inner image fits the scratch area: whole-width bands, or parts
    // of one row when a row alone is wider than the area.
    constexpr std::int32_t capacity = SurfaceScratch::pixelCapacity;
    // With a capacity of 1000, say, an output 300 wide is handled in bands of 3 rows, and one 2500
    // wide in parts of 1000, 1000 and 500 pixels of a single row.
    const std::int32_t blockWidth = std::min(w, capacity);
    const std::int32_t blockHeight = std::max(capacity / blockWidth, 1);

    // One lease serves the whole read. Each block overwrites the scratch area, so its pixels must
    // be copied out before the next readFrom.
    ScratchPool::Lease lease = scratch_.acquire();
    const Planes image = Planes::in(*lease);
    for (std::int32_t y0 = 0; y0 < h; y0 += blockHeight) {
        const std::int32_t y1 = std::min(h, y0 + blockHeight);
        for (std::int32_t x0 = 0; x0 < w; x0 += blockWidth) {
            const std::int32_t x1 = std::min(w, x0 + blockWidth);
            // The map is linear and each inner coordinate depends on just one output coordinate,
            // so two opposite corners of the block give the extremes. A mirrored axis runs
            // backwards, hence the min and max.
            const std::int32_t ixFirst = map.ix(x0, y0), ixLast = map.ix(x1 - 1, y1 - 1);
            const std::int32_t iyFirst = map.iy(x0, y0), iyLast = map.iy(x1 - 1, y1 - 1);
            const std::int32_t ixMin = std::min(ixFirst, ixLast);
            const std::int32_t iyMin = std::min(iyFirst, iyLast);
            const std::int32_t imageWidth = std::max(ixFirst, ixLast) - ixMin + 1;
            const std::int32_t imageHeight = std::max(iyFirst, iyLast) - iyMin + 1;
            image.readFrom(*inner_,
                           {source.x + ixMin + innerOffset_.x, source.y + iyMin + innerOffset_.y,
                            static_cast<double>(imageWidth), static_cast<double>(imageHeight)});

            // Moving one pixel right in the output moves yx rows and xx columns in the image. For
            // Rotate90 with an image 4 wide the step is 4, so output row 1 of a 3 × 4 output takes
            // indices 2, 6 and 10; for HorizontalFlip the step is -1.
            const std::ptrdiff_t step = std::ptrdiff_t{map.yx} * imageWidth + map.xx;
            for (std::int32_t y = y0; y < y1; ++y) {
                std::ptrdiff_t at =
                    std::ptrdiff_t{map.iy(x0, y) - iyMin} * imageWidth + (map.ix(x0, y) - ixMin);
                std::ptrdiff_t to = std::ptrdiff_t{y} * w + x0;
                for (std::int32_t x = x0; x < x1; ++x, ++to, at += step)
                    out.take(to, image, at);
            }
        }
    }
}

void RotateSurface::read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                                  std::uint8_t* plane323) const {
    readTurned(rect, surface_detail::Planes565And323{plane565, plane323});
}

void RotateSurface::read565(const geometry::RectD& rect, std::uint16_t* plane) const {
    readTurned(rect, surface_detail::Planes565{plane});
}

void RotateSurface::readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const {
    readTurned(rect, surface_detail::PlanesXrgb{plane});
}

// The inner surface does the actual reading from its own description, so both must be repointed or
// reads would go on using the old memory.
void RotateSurface::setBuffer(const std::uint8_t* newData, std::int32_t newPitch) {
    BaseSurface::setBuffer(newData, newPitch);
    inner_->setBuffer(newData, newPitch);
}

} // namespace vx::sys
