#pragma once
// The record a source's painter writes into the update engine's queue: 32 bytes, copied by value,
// owning nothing. Every kind begins with the same head (kind, surface id); the fields of the kind
// follow at fixed offsets. Writers fill the fields that their kind uses; the engine reads only
// those.

#include "core/pixel/geometry/Rect.h"

#include <cstddef>
#include <cstdint>

namespace vx::dez::update {

// The one table of kinds, by byte value.
enum class UpdateOpKind : std::uint16_t {
    DefineSurface32 = 0, // a 32-bit pixel address: refused by this engine
    PlaceSurface = 1,
    HideSurface = 2,
    RemoveSurface = 3,
    Flip = 4,
    Damage = 5,
    Move = 6,
    EndOfFrame = 7,
    Reset = 8,
    SyncAnswer = 9,
    DefineSurface = 10,
    NoOperation = 11,
    Present = 12,
    WholeDamage = 13,
    SignalViewers = 14,
};

// Surface ids are 0 to 254; 255 names no surface.
inline constexpr std::uint8_t noSurfaceId = 255;
// The colour key of a placement that has none.
inline constexpr std::uint32_t noColourKey = 0xFFFFFFFF;

struct UpdateOpHead {
    std::uint16_t kind = 0;
    std::uint16_t reserved = 0;
    std::uint8_t surfaceId = 0;
    std::uint8_t reserved2 = 0;
};

struct DefineSurface32Op {
    UpdateOpHead head;
    std::int16_t width;
    std::int16_t height;
    std::uint8_t fourcc[4];
    std::uint16_t reserved;
    std::uint32_t address;
    std::int32_t pitch;
};

struct DefineSurfaceOp {
    UpdateOpHead head;
    std::int16_t width;
    std::int16_t height;
    std::uint8_t fourcc[4];
    std::uint16_t reserved;
    std::uint64_t address;
    std::int32_t pitch;
};

struct PlaceSurfaceOp {
    UpdateOpHead head;
    std::int16_t sourceX, sourceY, sourceWidth, sourceHeight;
    std::int16_t x, y, width, height;
    std::int16_t level;
    std::uint32_t colourKey;
    std::int16_t rotation;
};

struct FlipOp {
    UpdateOpHead head;
    std::uint8_t toSurfaceId;
};

struct RectOp {
    UpdateOpHead head;
    std::int16_t x, y, width, height;
};

struct MoveOp {
    UpdateOpHead head;
    std::int16_t toX, toY;
    std::uint8_t toSurfaceId;
    std::int16_t x, y, width, height;
    std::uint16_t lastPart;
};

// The head's surface id carries the synchronisation-mode request.
struct ResetOp {
    UpdateOpHead head;
    std::int32_t syncId;
};

struct WholeDamageOp {
    UpdateOpHead head;
    std::int16_t x, y, width, height;
    std::uint8_t flag;
};

// Every member begins with the head, so the head may be read whatever kind was written.
union alignas(8) _UpdateOp {
    UpdateOpHead head;
    DefineSurface32Op define32;
    DefineSurfaceOp define;
    PlaceSurfaceOp place;
    FlipOp flip;
    RectOp damage;
    MoveOp move;
    ResetOp reset;
    WholeDamageOp wholeDamage;
    std::uint8_t bytes[32];

    _UpdateOp() : bytes{} {}

    UpdateOpKind kind() const { return static_cast<UpdateOpKind>(head.kind); }
};

static_assert(sizeof(_UpdateOp) == 32);
static_assert(offsetof(PlaceSurfaceOp, sourceX) == 6 && offsetof(PlaceSurfaceOp, x) == 14 &&
              offsetof(PlaceSurfaceOp, colourKey) == 24 &&
              offsetof(PlaceSurfaceOp, rotation) == 28);
static_assert(offsetof(DefineSurfaceOp, fourcc) == 10 && offsetof(DefineSurfaceOp, address) == 16 &&
              offsetof(DefineSurfaceOp, pitch) == 24);
static_assert(offsetof(WholeDamageOp, flag) == 14 && offsetof(RectOp, height) == 12);

// Builders for writers. Coordinates from outside (a host's dirty rectangles, frame sizes) are
// clipped to what the 16-bit fields hold before they are stored: positions and sizes to 0 to
// 32767, a rectangle cut where it leaves that range.
namespace updateOps {

_UpdateOp defineSurface(std::uint8_t id, std::int32_t width, std::int32_t height,
                        const char (&fourcc)[5], const void* pixels, std::int32_t pitch);
_UpdateOp placeSurface(std::uint8_t id, const sys::geometry::RectL& source,
                       const sys::geometry::RectL& placement, std::int16_t level,
                       std::uint32_t colourKey, std::int16_t rotation);
_UpdateOp hideSurface(std::uint8_t id);
_UpdateOp removeSurface(std::uint8_t id);
_UpdateOp flip(std::uint8_t from, std::uint8_t to);
_UpdateOp damage(std::uint8_t id, const sys::geometry::RectL& rect);
_UpdateOp move(std::uint8_t id, const sys::geometry::RectL& source, std::int32_t toX,
               std::int32_t toY, bool lastPart);
_UpdateOp reset(std::uint8_t modeRequest, std::int32_t syncId);
_UpdateOp wholeDamage(std::uint8_t id, bool whole);
// Kinds that carry nothing but the kind: end of frame, sync answer, no operation, present,
// signal the viewers.
_UpdateOp mark(UpdateOpKind kind);

// The rectangle cut to the 16-bit range 0 to 32767 in both directions (empty when nothing is
// left).
sys::geometry::RectL clipTo16Bits(const sys::geometry::RectL& rect);

} // namespace updateOps

} // namespace vx::dez::update
