/*
 * Finds the block of source pixels that an unscaled copy moves and the destination position it
 * goes to. The request is taken back into the source and cut there, the block is sent forward, and
 * whatever falls outside the request is trimmed from both sides in step. The size comes from the
 * source block alone, so the result fits only transforms that keep size and direction.
 */
#include "core/pixel/copy/UnscaledPlacement.h"

#include "core/pixel/copy/ClippedRequest.h"
#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/geometry/PixelRounding.h"

#include <algorithm>

namespace vx::sys {

UnscaledBlock placeUnscaledBlock(const geometry::Transform& forward,
                                 const geometry::Transform& inverse,
                                 const pixel::ConstFrameBuffer& source,
                                 const pixel::FrameBuffer& destination, const geometry::RectL& rect,
                                 CopyOrigin origin) {
    using geometry::Point;
    using geometry::Transform;
    const std::optional<ClippedRequest> clipped = clipRequest(rect, destination, origin);
    if (!clipped)
        return {};
    const geometry::RectL& request = clipped->rect;

    // The source pixels behind the request in target space, clipped to the source.
    const Point corner{clipped->targetX, clipped->targetY};
    const geometry::RectD behind = geometry::normalizeRect(
        Transform::apply(inverse, corner),
        Transform::apply(inverse, {corner.x + request.width, corner.y + request.height}));
    geometry::RectL s = geometry::clippedOuterRect(behind, {0, 0, source.width, source.height});
    if (s.width <= 0 || s.height <= 0)
        return {};

    // Where that block lands, moved into destination space.
    const geometry::RectD landed = geometry::normalizeRect(
        Transform::apply(forward, {static_cast<double>(s.x), static_cast<double>(s.y)}),
        Transform::apply(
            forward, {static_cast<double>(s.x) + s.width, static_cast<double>(s.y) + s.height}));
    // Only the position of the landed rectangle is used, not its size. The subtraction runs in 64
    // bits because a large position less an origin of opposite sign can overflow 32 bits.
    const std::int64_t dx = std::int64_t{geometry::snapDown(landed.x)} - origin.x;
    const std::int64_t dy = std::int64_t{geometry::snapDown(landed.y)} - origin.y;

    // Keep the block inside the clipped request, dropping what would fall outside it.
    const std::int64_t left = std::max<std::int64_t>(dx, request.x);
    const std::int64_t top = std::max<std::int64_t>(dy, request.y);
    const std::int64_t right =
        std::min<std::int64_t>(dx + s.width, std::int64_t{request.x} + request.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(dy + s.height, std::int64_t{request.y} + request.height);
    // This must come before the narrowing below, which relies on a positive width and height.
    if (right <= left || bottom <= top)
        return {};
    // The source start moves by as much as was cut from the left and top, so the remaining pixels
    // keep their places. A five-pixel block landing at -1 in a wide request starting at 0 gets
    // left 0 and right 4: its source start moves on by 1 and its width becomes 4.
    s.x += static_cast<std::int32_t>(left - dx);
    s.y += static_cast<std::int32_t>(top - dy);
    s.width = static_cast<std::int32_t>(right - left);
    s.height = static_cast<std::int32_t>(bottom - top);
    return {s, {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), 0, 0}};
}

} // namespace vx::sys
