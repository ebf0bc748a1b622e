/*
 * Works out which destination pixels a scaled copy fills and which source pixel each of them
 * takes. The clipped request goes back through the inverse transform and is cut to the source;
 * what is left goes forward again and is rounded to whole pixels. Sampling then takes each target
 * pixel through the inverse transform, so region and samples agree only when both come from the
 * same pair of transforms.
 */
#include "core/pixel/copy/ScaledRegion.h"

#include "core/pixel/copy/ClippedRequest.h"
#include "core/pixel/geometry/PixelRounding.h"

#include <algorithm>
#include <cmath>

namespace vx::sys {

namespace {

using geometry::Point;
using geometry::Transform;

// The zero tests are exact, so even a tiny shear left by rounding counts as a general transform
// and makes imageBox look at all four corners.
bool keepsOrSwapsAxes(const Transform& t) {
    return (t.b == 0 && t.c == 0) || (t.a == 0 && t.d == 0);
}

struct Box {
    double x0, y0, x1, y1;
};

// The box around the images of a rectangle's corners: the two opposite corners (x0, y0) and
// (x1, y1) for transforms that keep or swap the axes, which span the whole image; all four for
// any other transform.
Box imageBox(const Transform& t, const Box& b) {
    const Point p = Transform::apply(t, {b.x0, b.y0});
    const Point q = Transform::apply(t, {b.x1, b.y1});
    Box r{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
    if (!keepsOrSwapsAxes(t)) {
        for (const Point corner :
             {Transform::apply(t, {b.x1, b.y0}), Transform::apply(t, {b.x0, b.y1})}) {
            r.x0 = std::min(r.x0, corner.x);
            r.y0 = std::min(r.y0, corner.y);
            r.x1 = std::max(r.x1, corner.x);
            r.y1 = std::max(r.y1, corner.y);
        }
    }
    return r;
}

} // namespace

ScaledRegion findScaledRegion(const Transform& forward, const Transform& inverse,
                              const pixel::ConstFrameBuffer& source,
                              const pixel::FrameBuffer& destination, const geometry::RectL& rect,
                              CopyOrigin origin) {
    const std::optional<ClippedRequest> clipped = clipRequest(rect, destination, origin);
    if (!clipped)
        return {};
    const geometry::RectL& request = clipped->rect;
    Box behind =
        imageBox(inverse, {clipped->targetX, clipped->targetY, clipped->targetX + request.width,
                           clipped->targetY + request.height});
    behind.x0 = std::max(behind.x0, 0.0);
    behind.y0 = std::max(behind.y0, 0.0);
    behind.x1 = std::min(behind.x1, static_cast<double>(source.width));
    behind.y1 = std::min(behind.y1, static_cast<double>(source.height));
    // Written as negated tests so that a NaN edge, which fails every comparison, also ends in the
    // empty region.
    if (!(behind.x1 > behind.x0) || !(behind.y1 > behind.y0))
        return {};

    const Box landed = imageBox(forward, behind);
    const double x = landed.x0 - origin.x;
    const double y = landed.y0 - origin.y;
    // Left and top round up while right and bottom round down, which leaves out partly covered
    // pixels: an image from 0.5 to 3.5 gives left 1 and right 3, so columns 1 and 2.
    ScaledRegion region{geometry::snapUp(x), geometry::snapUp(y),
                        geometry::snapDown(x + (landed.x1 - landed.x0)),
                        geometry::snapDown(y + (landed.y1 - landed.y0))};
    region.left = std::max(region.left, request.x);
    region.top = std::max(region.top, request.y);
    region.right = std::min(region.right, request.x + request.width);
    region.bottom = std::min(region.bottom, request.y + request.height);
    return region;
}

// The result is not clamped to the source. Taking the minimum per axis keeps mirrored transforms
// right, where the image of the far corner is the lower one.
SourcePixel samplePixel(const Transform& inverse, double targetX, double targetY) {
    const Point p = Transform::apply(inverse, {targetX, targetY});
    const Point q = Transform::apply(inverse, {targetX + 1, targetY + 1});
    return {geometry::snapDown(std::min(p.x, q.x)), geometry::snapDown(std::min(p.y, q.y))};
}

// With scale -1, offset 4 and limit 4, target 0 has the images 4 and 3, so it takes pixel 3. limit
// must be at least 1, or the clamp has no valid range.
std::int32_t sampleAxis(double scale, double offset, double target, std::int32_t limit) {
    const double low = std::min(scale * target + offset, scale * (target + 1) + offset);
    return std::clamp(geometry::snapDown(low), 0, limit - 1);
}

} // namespace vx::sys
