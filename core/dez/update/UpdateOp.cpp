/*
 * Builds update records by value and sends nothing; the caller writes them to the queue. Each
 * builder takes a zeroed record with its head filled in and sets the fields of its kind.
 * Rectangles pass through clipTo16Bits() first, which cuts position and size together, so the
 * clamp16() calls after it only narrow values already in range.
 */
#include "core/dez/update/UpdateOp.h"

#include <algorithm>
#include <cstring>

namespace vx::dez::update::updateOps {

namespace updateOpBuilders {

constexpr std::int64_t limit16 = 32767;

// Clamps before the cast, so nothing wraps: -5 becomes 0 and 40000 becomes 32767.
std::int16_t clamp16(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, 0, limit16));
}

// The constructor zeroes all 32 bytes, so a field that a builder leaves out reads as 0.
_UpdateOp withHead(UpdateOpKind kind, std::uint8_t id) {
    _UpdateOp op;
    op.head.kind = static_cast<std::uint16_t>(kind);
    op.head.surfaceId = id;
    return op;
}

} // namespace updateOpBuilders

using updateOpBuilders::clamp16;
using updateOpBuilders::withHead;

// Works on edges rather than sizes: x -10 with width 30 has edges -10 and 20, which become 0 and
// 20, so the width shrinks to 20 instead of the rectangle sliding right.
sys::geometry::RectL clipTo16Bits(const sys::geometry::RectL& rect) {
    const std::int64_t x0 = std::clamp<std::int64_t>(rect.x, 0, updateOpBuilders::limit16);
    const std::int64_t y0 = std::clamp<std::int64_t>(rect.y, 0, updateOpBuilders::limit16);
    // Added in 64 bits, because a large x plus a width could overflow 32.
    const std::int64_t x1 =
        std::clamp<std::int64_t>(std::int64_t{rect.x} + rect.width, 0, updateOpBuilders::limit16);
    const std::int64_t y1 =
        std::clamp<std::int64_t>(std::int64_t{rect.y} + rect.height, 0, updateOpBuilders::limit16);
    // A negative size, or a rectangle wholly outside the range, ends here with both sizes 0 and
    // its corner clamped.
    if (x1 <= x0 || y1 <= y0)
        return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), 0, 0};
    return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
            static_cast<std::int32_t>(x1 - x0), static_cast<std::int32_t>(y1 - y0)};
}

_UpdateOp defineSurface(std::uint8_t id, std::int32_t width, std::int32_t height,
                        const char (&fourcc)[5], const void* pixels, std::int32_t pitch) {
    _UpdateOp op = withHead(UpdateOpKind::DefineSurface, id);
    op.define.width = clamp16(width);
    op.define.height = clamp16(height);
    // The array's fifth byte is the literal's terminator, which is not stored.
    std::memcpy(op.define.fourcc, fourcc, 4);
    // Only the address is recorded, so the pixels must stay alive for as long as the engine may
    // read them. The pitch keeps its full 32 bits.
    op.define.address = reinterpret_cast<std::uintptr_t>(pixels);
    op.define.pitch = pitch;
    return op;
}

_UpdateOp placeSurface(std::uint8_t id, const sys::geometry::RectL& source,
                       const sys::geometry::RectL& placement, std::int16_t level,
                       std::uint32_t colourKey, std::int16_t rotation) {
    _UpdateOp op = withHead(UpdateOpKind::PlaceSurface, id);
    // The two rectangles are clipped independently: cutting one does not change the size of the
    // other.
    const sys::geometry::RectL s = clipTo16Bits(source);
    const sys::geometry::RectL p = clipTo16Bits(placement);
    op.place.sourceX = clamp16(s.x);
    op.place.sourceY = clamp16(s.y);
    op.place.sourceWidth = clamp16(s.width);
    op.place.sourceHeight = clamp16(s.height);
    op.place.x = clamp16(p.x);
    op.place.y = clamp16(p.y);
    op.place.width = clamp16(p.width);
    op.place.height = clamp16(p.height);
    op.place.level = level;
    op.place.colourKey = colourKey;
    op.place.rotation = rotation;
    return op;
}

_UpdateOp hideSurface(std::uint8_t id) {
    return withHead(UpdateOpKind::HideSurface, id);
}

_UpdateOp removeSurface(std::uint8_t id) {
    return withHead(UpdateOpKind::RemoveSurface, id);
}

_UpdateOp flip(std::uint8_t from, std::uint8_t to) {
    _UpdateOp op = withHead(UpdateOpKind::Flip, from);
    op.flip.toSurfaceId = to;
    return op;
}

_UpdateOp damage(std::uint8_t id, const sys::geometry::RectL& rect) {
    _UpdateOp op = withHead(UpdateOpKind::Damage, id);
    const sys::geometry::RectL r = clipTo16Bits(rect);
    op.damage.x = clamp16(r.x);
    op.damage.y = clamp16(r.y);
    op.damage.width = clamp16(r.width);
    op.damage.height = clamp16(r.height);
    return op;
}

_UpdateOp move(std::uint8_t id, const sys::geometry::RectL& source, std::int32_t toX,
               std::int32_t toY, bool lastPart) {
    _UpdateOp op = withHead(UpdateOpKind::Move, id);
    const sys::geometry::RectL r = clipTo16Bits(source);
    // The target is clamped as a point and has no size of its own; the clipped source supplies it.
    // Both surface ids are the same, so the move stays within one surface.
    op.move.toX = clamp16(toX);
    op.move.toY = clamp16(toY);
    op.move.toSurfaceId = id;
    op.move.x = clamp16(r.x);
    op.move.y = clamp16(r.y);
    op.move.width = clamp16(r.width);
    op.move.height = clamp16(r.height);
    op.move.lastPart = lastPart ? 1 : 0;
    return op;
}

_UpdateOp reset(std::uint8_t modeRequest, std::int32_t syncId) {
    _UpdateOp op = withHead(UpdateOpKind::Reset, modeRequest);
    op.reset.syncId = syncId;
    return op;
}

_UpdateOp wholeDamage(std::uint8_t id, bool whole) {
    _UpdateOp op = withHead(UpdateOpKind::WholeDamage, id);
    // The record's rectangle stays all zero; only the flag is set.
    op.wholeDamage.flag = whole ? 1 : 0;
    return op;
}

_UpdateOp mark(UpdateOpKind kind) {
    // Surface id 0 is also a valid id, so a reader must go by the kind and not take it as naming a
    // surface.
    return withHead(kind, 0);
}

} // namespace vx::dez::update::updateOps
