/*
 * Scales a turned but unmoved inner surface by choosing one inner pixel for each output pixel.
 * Construction fixes the scales, the 16.16 steps, the origin in inner pixels and the inner pixel
 * bounds. A read builds one Axis for columns and one for rows, trims both to positions that hit an
 * inner pixel, and walks the result in blocks that fit the scratch area. The public reads share
 * this path and differ only in their plane type.
 */
#include "core/pixel/surface/StdScaledSurface.h"

#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/geometry/PixelRounding.h"
#include "core/pixel/surface/ReadPlanes.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <algorithm>
#include <stdexcept>

namespace vx::sys {

namespace {

using geometry::Rotation;

struct Scales {
    double x;
    double y;
};

// The decomposition scales before it turns, so a quarter turn or diagonal flip moves the buffer's
// y scale onto the target's x axis. With scaleX 2, scaleY 3 and Rotate90 the result is x = 3, y =
// 2.
Scales targetScales(const geometry::Transform& transform) {
    const geometry::Transform::Decomposition d = geometry::Transform::decompose(transform);
    const Rotation o = d.orientation;
    const bool swap = o == Rotation::Rotate90 || o == Rotation::Rotate270 ||
                      o == Rotation::DiagonalFlipTRBL || o == Rotation::DiagonalFlipTLBR;
    Scales s = swap ? Scales{d.scaleY, d.scaleX} : Scales{d.scaleX, d.scaleY};
    s.x = std::max(s.x, StdScaledSurface::minimumScale);
    s.y = std::max(s.y, StdScaledSurface::minimumScale);
    return s;
}

// Undoing the scale after the transform leaves the translation in inner pixels: a scale of 2 with
// tx = 10 gives an origin of 5.
geometry::Point scaledOrigin(const geometry::Transform& transform) {
    const Scales s = targetScales(transform);
    const geometry::Transform t =
        geometry::Transform::product(transform, geometry::Transform::scaling(1 / s.x, 1 / s.y));
    return {t.tx, t.ty};
}

// The distance between samples in 1/65536 of an inner pixel: 32768 for scale 2, 131072 for scale
// 0.5. The floor of 1 keeps firstReaching from dividing by zero.
std::int64_t stepOf(double scale) {
    return std::max<std::int64_t>(geometry::snapDown(65536 / scale), 1);
}

// Output positions k = 0, 1, ... sample the pixel base + ((start + k × step) >> 16) beneath.
struct Axis {
    std::int64_t base;
    std::int64_t start;
    std::int64_t step;
    std::int64_t count;

    std::int64_t sample(std::int64_t k) const { return base + ((start + k * step) >> 16); }
    // The first position whose sample is at least `pixel`, or count.
    std::int64_t firstReaching(std::int64_t pixel) const {
        // Solves start + k × step >= (pixel - base) × 65536 for the smallest k, rounding the
        // division up. With base 0, start 0, step 32768 and pixel 3, needed is 196608 and k is 6:
        // sample(5) is 2, sample(6) is 3.
        const std::int64_t needed = (pixel - base) * 65536 - start;
        if (needed <= 0)
            return 0;
        return std::min(count, (needed + step - 1) / step);
    }
};

Axis axis(double requestStart, double requestLength, double scale, double origin,
          std::int64_t step) {
    // Splits the first sample position into a whole pixel and a 16.16 fraction. A request at 3
    // with scale 2 and origin 0 gives f = 1.5, so base = 1 and start = 32768, and the outputs
    // sample pixels 1, 2, 2, 3.
    const double f = requestStart / scale - origin;
    const std::int64_t base = geometry::snapDown(f);
    // Should snapDown give a base slightly above f, the fraction would be negative; the max keeps
    // start at 0 or more.
    const std::int64_t start =
        std::max<std::int64_t>(geometry::snapDown((f - static_cast<double>(base)) * 65536), 0);
    // Counts the target pixels the request touches: a start of 0.5 with length 2 covers 0 to 3, so
    // 3 positions.
    const std::int64_t count = std::int64_t{geometry::snapUp(requestStart + requestLength)} -
                               geometry::snapDown(requestStart);
    return {base, start, step, std::max<std::int64_t>(count, 0)};
}

} // namespace

StdScaledSurface::StdScaledSurface(const pixel::ConstFrameBuffer& buffer,
                                   const geometry::Transform& transform)
    : BaseSurface(buffer, transform, scaledOrigin(transform)),
      inner_(createSurface(buffer, geometry::Transform::rotation(
                                       geometry::Transform::decompose(transform).orientation))),
      scaleX_(targetScales(transform).x), scaleY_(targetScales(transform).y),
      stepX_(stepOf(scaleX_)), stepY_(stepOf(scaleY_)) {
    if (!inner_)
        throw std::runtime_error("Couldn't create scaled surface!");
    // A turn without translation can put pixels at negative coordinates, so the start is kept
    // along with the size.
    innerPixels_ = geometry::outerRect(inner_->bounds());
}

template <class Planes>
void StdScaledSurface::readScaled(const geometry::RectD& rect, Planes out) const {
    const Axis columns = axis(rect.x, rect.width, scaleX_, origin().x, stepX_);
    const Axis rows = axis(rect.y, rect.height, scaleY_, origin().y, stepY_);
    // Only positions whose sample lies on a pixel beneath are delivered.
    const std::int64_t jBegin = columns.firstReaching(innerPixels_.x);
    const std::int64_t jEnd =
        columns.firstReaching(std::int64_t{innerPixels_.x} + innerPixels_.width);
    const std::int64_t kBegin = rows.firstReaching(innerPixels_.y);
    const std::int64_t kEnd =
        rows.firstReaching(std::int64_t{innerPixels_.y} + innerPixels_.height);
    if (jBegin >= jEnd || kBegin >= kEnd)
        return;
    // Output rows are packed at the trimmed width. At scale 2 and origin 0 over 4 inner columns
    // from 0, a request at -2 of width 12 has jBegin = 2 and jEnd = 10, so rows are 8 wide.
    const std::int64_t outWidth = jEnd - jBegin;

    // Blocks whose pixels beneath fit the scratch area: all columns when their samples span at
    // most its size, and as many rows as then fit; else parts of the columns, one row of samples
    // each.
    constexpr std::int64_t capacity = SurfaceScratch::pixelCapacity;
    ScratchPool::Lease lease = scratch_.acquire();
    const Planes image = Planes::in(*lease);
    for (std::int64_t j0 = jBegin; j0 < jEnd;) {
        const std::int64_t c0 = columns.sample(j0);
        // The sample at j0 is c0 itself, so j1 lies beyond j0 and the loop advances. The span is
        // at most capacity, which keeps maxRows at 1 or more and lets the row loop advance too.
        const std::int64_t j1 = std::min(jEnd, columns.firstReaching(c0 + capacity));
        const std::int64_t imageWidth = columns.sample(j1 - 1) - c0 + 1;
        const std::int64_t maxRows = capacity / imageWidth;
        for (std::int64_t k0 = kBegin; k0 < kEnd;) {
            const std::int64_t r0 = rows.sample(k0);
            const std::int64_t k1 = std::min(kEnd, rows.firstReaching(r0 + maxRows));
            const std::int64_t imageHeight = rows.sample(k1 - 1) - r0 + 1;
            image.readFrom(*inner_,
                           {static_cast<double>(c0), static_cast<double>(r0),
                            static_cast<double>(imageWidth), static_cast<double>(imageHeight)});
            for (std::int64_t k = k0; k < k1; ++k) {
                // Both offsets are biased, by -c0 and -jBegin, so that the inner loop can add the
                // absolute inner column and the absolute position j directly.
                const std::ptrdiff_t rowAt = (rows.sample(k) - r0) * imageWidth - c0;
                const std::ptrdiff_t rowTo = (k - kBegin) * outWidth - jBegin;
                // Tracks the sum inside columns.sample(j) by addition, sparing a multiplication
                // per pixel.
                std::int64_t position = columns.start + j0 * columns.step;
                for (std::int64_t j = j0; j < j1; ++j, position += columns.step)
                    out.take(rowTo + j, image, rowAt + columns.base + (position >> 16));
            }
            k0 = k1;
        }
        j0 = j1;
    }
}

void StdScaledSurface::read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                                     std::uint8_t* plane323) const {
    readScaled(rect, surface_detail::Planes565And323{plane565, plane323});
}

void StdScaledSurface::read565(const geometry::RectD& rect, std::uint16_t* plane) const {
    readScaled(rect, surface_detail::Planes565{plane});
}

void StdScaledSurface::readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const {
    readScaled(rect, surface_detail::PlanesXrgb{plane});
}

// The image size stays the same, so the steps and innerPixels_ remain valid and only the addresses
// are passed down.
void StdScaledSurface::setBuffer(const std::uint8_t* newData, std::int32_t newPitch) {
    BaseSurface::setBuffer(newData, newPitch);
    inner_->setBuffer(newData, newPitch);
}

} // namespace vx::sys
