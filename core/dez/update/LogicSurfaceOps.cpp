// The update operations that define, place, hide, remove and flip surfaces, and the dispatch of
// every kind.

#include "core/dez/update/CanvasMaps.h"
#include "core/dez/update/UpdateEngineLogic.h"

#include "core/pixel/format/FourCC.h"
#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <algorithm>

namespace vx::dez::update {

using sys::DamageCell;
using sys::geometry::RectD;
using sys::geometry::RectL;
using sys::geometry::Rotation;
using sys::geometry::Transform;

namespace logicSurfaceOps {

// The entry line of each kind.
int entryLevel(UpdateOpKind kind) {
    // Operations that change the set of surfaces are logged at Debug; Flip, Damage, Move and the
    // remaining kinds fall to Verbose.
    switch (kind) {
    case UpdateOpKind::DefineSurface32:
    case UpdateOpKind::PlaceSurface:
    case UpdateOpKind::HideSurface:
    case UpdateOpKind::RemoveSurface:
    case UpdateOpKind::Reset:
    case UpdateOpKind::DefineSurface:
    case UpdateOpKind::WholeDamage:
    case UpdateOpKind::SignalViewers:
        return sys::Logger::Debug;
    default:
        return sys::Logger::Verbose;
    }
}

// Kinds whose head names a surface.
bool namesSurface(UpdateOpKind kind) {
    // Reset is left out on purpose of its layout: its surfaceId field carries the mode request, so
    // a value of 255 there must not be taken for a surface.
    switch (kind) {
    case UpdateOpKind::DefineSurface32:
    case UpdateOpKind::PlaceSurface:
    case UpdateOpKind::HideSurface:
    case UpdateOpKind::RemoveSurface:
    case UpdateOpKind::Flip:
    case UpdateOpKind::Damage:
    case UpdateOpKind::Move:
    case UpdateOpKind::DefineSurface:
    case UpdateOpKind::WholeDamage:
        return true;
    default:
        return false;
    }
}

// The orientation of the view for a placement's rotation code: turns and flips, the flip bit
// kept. A source turned by 90 degrees is shown by the opposite turn.
Rotation viewRotation(std::int16_t code) {
    // The mask keeps the index within 0 to 7 for whatever code arrives: 9 becomes 1, and -1
    // becomes 7.
    return sys::geometry::inverseRotation[static_cast<std::size_t>(code & 7)];
}

RectD toDoubles(const RectL& r) {
    return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(r.width),
            static_cast<double>(r.height)};
}

} // namespace logicSurfaceOps

// Returns true when the operation is done with, which includes refused and unknown ones. False
// comes from resetCanvas alone and means that the reset was put off.
bool UpdateEngineLogic::applyUpdateOp(const _UpdateOp& op) {
    const UpdateOpKind kind = op.kind();
    // The parts of a move must arrive without another operation between them. This runs before the
    // kind is checked, so even an unknown operation ends an unfinished move.
    if (kind != UpdateOpKind::Move)
        dropUnfinishedMoves();
    if (op.head.kind > static_cast<std::uint16_t>(UpdateOpKind::SignalViewers)) {
        VX_LOG(sys::Logger::Error)
            << "update operation of unknown kind " << op.head.kind << " discarded";
        return true;
    }
    VX_LOG(logicSurfaceOps::entryLevel(kind))
        << "update operation " << op.head.kind << " surface " << int{op.head.surfaceId};
    // Stops id 255 before a handler uses it as an index into surfaces_. The second id of a flip is
    // not covered here; flipSurface checks it.
    if (logicSurfaceOps::namesSurface(kind) && op.head.surfaceId == noSurfaceId) {
        VX_LOG(sys::Logger::Error)
            << "update operation " << op.head.kind << " names surface 255, which does not exist";
        return true;
    }
    switch (kind) {
    case UpdateOpKind::DefineSurface32:
        VX_LOG(sys::Logger::Error) << "surface " << int{op.head.surfaceId}
                                   << " not defined: 32-bit pixel addresses are not accepted";
        return true;
    case UpdateOpKind::DefineSurface:
        defineSurface(op.head.surfaceId, reinterpret_cast<const char*>(op.define.fourcc),
                      op.define.address, op.define.width, op.define.height, op.define.pitch);
        return true;
    case UpdateOpKind::PlaceSurface:
        placeSurface(op.place);
        return true;
    case UpdateOpKind::HideSurface:
        hideSurface(op.head.surfaceId);
        return true;
    case UpdateOpKind::RemoveSurface:
        removeSurface(op.head.surfaceId);
        return true;
    case UpdateOpKind::Flip:
        flipSurface(op.head.surfaceId, op.flip.toSurfaceId);
        return true;
    case UpdateOpKind::Damage:
        damageSurface(op.head.surfaceId,
                      {op.damage.x, op.damage.y, op.damage.width, op.damage.height});
        return true;
    case UpdateOpKind::Move:
        moveRect(op.move);
        return true;
    case UpdateOpKind::Reset:
        // The surface field of the head holds the mode request for this kind.
        return resetCanvas(op.head.surfaceId, op.reset.syncId);
    case UpdateOpKind::SyncAnswer:
        takeSyncAnswer();
        return true;
    case UpdateOpKind::Present:
        recordPresent();
        return true;
    case UpdateOpKind::WholeDamage:
        setWholeDamage(op.head.surfaceId, op.wholeDamage.flag != 0);
        return true;
    case UpdateOpKind::SignalViewers:
        signalViewers();
        return true;
    // Nothing to do here, yet these kinds have already dropped unfinished moves above.
    case UpdateOpKind::EndOfFrame:
    case UpdateOpKind::NoOperation:
        return true;
    }
    return true;
}

// The slot is touched after the checks have passed and the surface exists, so a refused definition
// leaves it as it was. An id in use must be removed before it can be defined again.
void UpdateEngineLogic::defineSurface(std::uint8_t id, const char* fourcc, std::uint64_t address,
                                      std::int32_t width, std::int32_t height, std::int32_t pitch) {
    SurfaceSlot& slot = surfaces_[id];
    if (slot.has(SurfaceSlot::Defined)) {
        VX_LOG(sys::Logger::Error) << "surface " << int{id} << " is already defined";
        return;
    }
    if (width < 1 || height < 1) {
        VX_LOG(sys::Logger::Error)
            << "surface " << int{id} << " of size " << width << "x" << height << " not defined";
        return;
    }
    if (address == 0) {
        VX_LOG(sys::Logger::Error) << "surface " << int{id} << " without pixels not defined";
        return;
    }
    std::uint32_t code = 0;
    // Running from the last byte to the first puts fourcc[0] into the lowest byte: "NV12" gives
    // 0x3231564E. The cast to an unsigned byte keeps a negative char from spreading its sign over
    // the upper bits.
    for (int i = 3; i >= 0; --i)
        code = (code << 8) | static_cast<std::uint8_t>(fourcc[i]);
    const sys::FourCC format(code);
    sys::pixel::ConstFrameBuffer buffer;
    buffer.data = reinterpret_cast<const std::uint8_t*>(static_cast<std::uintptr_t>(address));
    buffer.pitch = pitch;
    buffer.width = width;
    buffer.height = height;
    buffer.format = format;
    std::unique_ptr<sys::Surface> surface = sys::createSurface(buffer, Transform::identity());
    if (!surface) {
        VX_LOG(sys::Logger::Error)
            << "no surface of format \"" << std::string(fourcc, 4) << "\" for surface " << int{id};
        return;
    }
    slot.reset();
    // No view exists until the surface is placed. flipSurface takes an empty view as the sign that
    // it must make one.
    slot.view.reset();
    slot.surface = std::move(surface);
    slot.flags |= SurfaceSlot::Defined;
    VX_LOG(sys::Logger::Debug) << "surface " << int{id} << " defined, " << width << "x" << height;
}

// Builds the transform that fits the source rectangle into the placement, and a view of the
// surface through it. The slot changes on success alone, so after a failure the old view and its
// transforms still belong together.
bool UpdateEngineLogic::makeView(SurfaceSlot& slot, const RectL& source, const RectL& placement,
                                 Rotation rotation) {
    const Transform t = Transform::fitRect(logicSurfaceOps::toDoubles(source),
                                           logicSurfaceOps::toDoubles(placement), rotation);
    std::unique_ptr<sys::Surface> view = slot.surface->transformed(t);
    if (!view)
        return false;
    slot.view = std::move(view);
    // Both directions are kept: damageSurface maps reported damage to the canvas, and hideSurface
    // maps uncovered canvas areas back to a surface.
    slot.surfaceToCanvas = t;
    slot.canvasToSurface = Transform::inverse(t);
    VX_LOG(sys::Logger::Debug) << "view transform " << t;
    return true;
}

// Keeps stacking_ ordered by rising zOrder. The search runs from the top and stops at the first
// surface whose level is not higher, so a newcomer goes above its equals: level 2 among 0, 2, 2, 5
// lands at position 3. With no such surface it goes to the bottom.
void UpdateEngineLogic::insertIntoStacking(std::uint8_t id, std::int16_t level) {
    std::size_t position = 0;
    for (std::size_t i = stacking_.size(); i > 0; --i) {
        if (surfaces_[stacking_[i - 1]].zOrder <= level) {
            position = i;
            break;
        }
    }
    stacking_.insert(stacking_.begin() + static_cast<std::ptrdiff_t>(position), id);
}

// Moves the id by swapping neighbours. The slot must still hold its old zOrder, since the
// comparison with it decides the direction.
void UpdateEngineLogic::repositionInStacking(std::uint8_t id, std::int16_t level) {
    auto found = std::find(stacking_.begin(), stacking_.end(), id);
    if (found == stacking_.end())
        return;
    std::size_t at = static_cast<std::size_t>(found - stacking_.begin());
    if (level > surfaces_[id].zOrder) {
        // Stops at an equal level, so a raised surface ends below its new equals: in 0, 1, 2, 3
        // the second one raised to 3 passes 2 and stays under 3. A lowered one ends above its
        // equals by the same rule.
        while (at + 1 < stacking_.size() && surfaces_[stacking_[at + 1]].zOrder < level) {
            std::swap(stacking_[at], stacking_[at + 1]);
            ++at;
        }
    } else {
        while (at > 0 && surfaces_[stacking_[at - 1]].zOrder > level) {
            std::swap(stacking_[at], stacking_[at - 1]);
            --at;
        }
    }
}

// Handles both a first placement and a change of one already shown. A change stores the new values
// and leaves the composition to the next render, while a first placement rebuilds it at once.
void UpdateEngineLogic::placeSurface(const PlaceSurfaceOp& op) {
    const std::uint8_t id = op.head.surfaceId;
    SurfaceSlot& slot = surfaces_[id];
    const RectL s{op.sourceX, op.sourceY, op.sourceWidth, op.sourceHeight};
    const RectL p{op.x, op.y, op.width, op.height};
    const std::uint32_t key = op.colourKey;
    const std::int16_t level = op.level;
    const Rotation rotation = logicSurfaceOps::viewRotation(op.rotation);
    if (!slot.has(SurfaceSlot::Defined)) {
        VX_LOG(sys::Logger::Error) << "surface " << int{id} << " placed before it is defined";
        return;
    }
    if (sys::geometry::isEmpty(s) || sys::geometry::isEmpty(p)) {
        VX_LOG(sys::Logger::Error)
            << "surface " << int{id} << " not placed: source " << s << ", placement " << p;
        return;
    }
    if (slot.has(SurfaceSlot::Placed)) {
        const bool moved = p.x != slot.placement.x || p.y != slot.placement.y;
        const bool resized = p.width != slot.placement.width || p.height != slot.placement.height;
        const bool newSource = !(s == slot.sourceRect);
        if (!moved && !resized && !newSource && key == slot.colourKey && level == slot.zOrder)
            return;
        // The view is made before the slot's placement, maps and level change, so a failure leaves
        // the surface shown as before. A new key or level alone needs no new view.
        if ((moved || resized || newSource) && !makeView(slot, s, p, rotation)) {
            VX_LOG(sys::Logger::Error) << "surface " << int{id} << " cannot be shown at " << p;
            return;
        }
        if (moved) {
            // The deltas add up until render() clears them: a shift by 10 and then by -4 before
            // the same frame leaves 6.
            slot.moveDelta.dx += p.x - slot.placement.x;
            slot.moveDelta.dy += p.y - slot.placement.y;
            VX_LOG(sys::Logger::Debug) << "surface " << int{id} << " moved";
        }
        if (resized) {
            slot.moveDelta.dw += p.width - slot.placement.width;
            slot.moveDelta.dh += p.height - slot.placement.height;
            // The map keeps its size, since the source did not change, but its whole area is drawn
            // again because the scale did.
            SurfaceSlot::setMap(slot.damage, slot.damage.rect(), DamageCell{DamageCell::Damaged});
            VX_LOG(sys::Logger::Debug) << "surface " << int{id} << " resized";
        }
        if (newSource) {
            // Both maps take the size of the new source and start at 0, 0, so their coordinates
            // count from the corner of the source rectangle. Replacing the move map also forgets
            // moves recorded for the old source.
            SurfaceSlot::setMap(slot.damage, {0, 0, s.width, s.height},
                                DamageCell{DamageCell::Damaged});
            SurfaceSlot::setMap(slot.moveMap, {0, 0, s.width, s.height}, DamageCell{});
            VX_LOG(sys::Logger::Debug) << "surface " << int{id} << " shows a new source " << s;
        }
        if (level != slot.zOrder) {
            VX_LOG(sys::Logger::Debug)
                << "surface " << int{id} << " from level " << slot.zOrder << " to " << level;
            // Must come before the new level is stored below, because repositionInStacking
            // compares with the old one.
            repositionInStacking(id, level);
        }
        slot.placement = p;
        slot.sourceRect = s;
        slot.colourKey = key;
        slot.zOrder = level;
        // Just marked here; render() rebuilds the map before it uses it.
        compositionValid_ = false;
    } else {
        if (!makeView(slot, s, p, rotation)) {
            VX_LOG(sys::Logger::Error) << "surface " << int{id} << " cannot be shown at " << p;
            return;
        }
        insertIntoStacking(id, level);
        slot.flags |= SurfaceSlot::Placed;
        SurfaceSlot::setMap(slot.damage, {0, 0, s.width, s.height},
                            DamageCell{DamageCell::Damaged});
        SurfaceSlot::setMap(slot.moveMap, {0, 0, s.width, s.height}, DamageCell{});
        slot.placement = p;
        slot.sourceRect = s;
        slot.colourKey = key;
        slot.zOrder = level;
        // Rebuilt at once, after the placement and level are stored, because the canvas state goes
        // out to the viewers right afterwards.
        rebuildCompositionMap();
        compositionValid_ = true;
        sendCanvasStateToViewers();
    }
    VX_LOG(sys::Logger::Debug) << "surface " << int{id} << " placed at " << p << " from " << s
                               << ", orientation " << static_cast<int>(rotation) << ", key " << key;
    sendSurfaceToViewers(id);
    recomputeRunning();
    countUpdate();
}

// Takes the surface off the canvas but keeps its definition and view, so it can be placed again
// without a new definition.
void UpdateEngineLogic::hideSurface(std::uint8_t id) {
    SurfaceSlot& slot = surfaces_[id];
    if (!slot.has(SurfaceSlot::Defined) || !slot.has(SurfaceSlot::Placed)) {
        VX_LOG(sys::Logger::Error) << "surface " << int{id} << " hidden but not shown";
        return;
    }
    // The flag and the stacking entry go first, so the loop below meets just the surfaces that
    // remain.
    slot.flags &= ~SurfaceSlot::Placed;
    const auto found = std::find(stacking_.begin(), stacking_.end(), id);
    if (found != stacking_.end())
        stacking_.erase(found);
    recomputeRunning();
    for (const std::uint8_t other : stacking_) {
        SurfaceSlot& below = surfaces_[other];
        // The loop covers the surfaces above the hidden one as well as those below. With the
        // hidden one at 100, 100 of size 200x200 and another at 0, 0 of size 150x150, the shared
        // area is 50x50 at 100, 100.
        const RectL i = sys::geometry::intersect(slot.placement, below.placement);
        if (sys::geometry::isEmpty(i))
            continue;
        // The shared area is mapped from the canvas into the other surface's coordinates and cut
        // to its damage map, so nothing is painted outside that map.
        const RectL j = sys::geometry::intersect(
            sys::geometry::transformRect(below.canvasToSurface, i), below.damage.rect());
        if (!sys::geometry::isEmpty(j))
            below.damage.paint(j, DamageCell{DamageCell::Damaged});
    }
    compositionValid_ = false;
    VX_LOG(sys::Logger::Debug) << "surface " << int{id} << " hidden";
    countUpdate();
}

// A surface still shown is reported as an error but hidden all the same, so that stacking_ keeps
// no id without a definition.
void UpdateEngineLogic::removeSurface(std::uint8_t id) {
    SurfaceSlot& slot = surfaces_[id];
    if (!slot.has(SurfaceSlot::Defined)) {
        VX_LOG(sys::Logger::Error) << "surface " << int{id} << " removed but not defined";
        return;
    }
    if (slot.has(SurfaceSlot::Placed)) {
        VX_LOG(sys::Logger::Error) << "surface " << int{id} << " removed while shown";
        hideSurface(id);
    }
    // The viewers are told first. The views then go through retireViews and are not dropped on the
    // spot, because a viewer that owes a frame may still be reading them; releaseRetiredViews runs
    // at each hand-out and accepted frame end.
    for (auto& [viewer, entry] : viewers_)
        viewer->removeSurface(id);
    retireViews(id);
    // From here on the id may be defined again.
    slot.flags &= ~SurfaceSlot::Defined;
    VX_LOG(sys::Logger::Debug) << "surface " << int{id} << " removed";
    recomputeRunning();
}

// Shows one surface in the exact place of another: the new one takes over placement, level, key
// and stacking position, and the old one stays defined but is no longer placed.
void UpdateEngineLogic::flipSurface(std::uint8_t from, std::uint8_t to) {
    if (from == to) {
        VX_LOG(sys::Logger::Warn) << "surface " << int{from} << " flipped onto itself";
        return;
    }
    if (to == noSurfaceId) {
        VX_LOG(sys::Logger::Error) << "flip onto surface 255, which does not exist";
        return;
    }
    SurfaceSlot& a = surfaces_[from];
    SurfaceSlot& b = surfaces_[to];
    // The first refusal that applies is reported. The tests for a definition must come before the
    // comparison of sizes, which reads both surfaces.
    const char* refusal = nullptr;
    if (!a.has(SurfaceSlot::Defined))
        refusal = "the shown surface is not defined";
    else if (!b.has(SurfaceSlot::Defined))
        refusal = "the new surface is not defined";
    else if (!a.has(SurfaceSlot::Placed))
        refusal = "the shown surface is not placed";
    else if (b.has(SurfaceSlot::Placed))
        refusal = "the new surface is placed already";
    else if (!b.has(SurfaceSlot::Readable))
        refusal = "the new surface cannot be read";
    else if (a.surface->width != b.surface->width || a.surface->height != b.surface->height)
        refusal = "the surfaces differ in size";
    if (refusal != nullptr) {
        VX_LOG(sys::Logger::Error)
            << "flip of surface " << int{from} << " to " << int{to} << " refused: " << refusal;
        return;
    }
    // b is shown exactly as a was: the same placement, source rectangle and orientation.
    if (!b.view || !(a.sourceRect == b.sourceRect) || !(a.placement == b.placement) ||
        !Transform::equals(a.surfaceToCanvas, b.surfaceToCanvas)) {
        // Needed when b has no view or last had another geometry. Two surfaces that take turns at
        // an unchanged placement keep their views after the first round, and the viewers are then
        // sent nothing new for them.
        std::unique_ptr<sys::Surface> view = b.surface->transformed(a.surfaceToCanvas);
        if (!view) {
            VX_LOG(sys::Logger::Error) << "flip to surface " << int{to} << ": no view";
            return;
        }
        b.view = std::move(view);
        b.surfaceToCanvas = a.surfaceToCanvas;
        b.canvasToSurface = a.canvasToSurface;
        sendSurfaceToViewers(to);
    }
    b.placement = a.placement;
    b.sourceRect = a.sourceRect;
    b.colourKey = a.colourKey;
    b.zOrder = a.zOrder;
    // A shift not yet rendered passes to b and is cleared in a, so it is applied once and does not
    // come back when the flip is reversed.
    b.moveDelta = a.moveDelta;
    a.moveDelta = {};
    a.flags &= ~SurfaceSlot::Placed;
    b.flags |= SurfaceSlot::Placed;
    const auto found = std::find(stacking_.begin(), stacking_.end(), from);
    // The id is replaced where it stands, which keeps the stacking order without a search by
    // level.
    if (found != stacking_.end())
        *found = to;
    // The covered areas are the same as before, so changing the id in the cells is enough. An
    // outdated map is left alone, as render() rebuilds it anyway.
    if (compositionValid_)
        canvasMaps::relabelCells(composition_, from, to);
    // The pixels come from another surface, so its whole source area counts as damaged, and moves
    // recorded for it earlier no longer apply.
    SurfaceSlot::setMap(b.damage, {0, 0, b.sourceRect.width, b.sourceRect.height},
                        DamageCell{DamageCell::Damaged});
    SurfaceSlot::setMap(b.moveMap, {0, 0, b.sourceRect.width, b.sourceRect.height}, DamageCell{});
    const std::int64_t t = now();
    // Flips feed the average frame time directly, just as the timed updates of modes 0 and 1 do.
    recordFrameInterval(t);
    if (frameInfo_.updateStartTime == 0)
        frameInfo_.updateStartTime = t;
    // While this is set, flips set the pace: modeOneWait starts no update for counted damage, and
    // damageSurface skips its countUpdate call. nextWakeUp ends the mode once the frame-done
    // window has passed or a full refresh is wanted.
    if (stats_.flippingMode == 0) {
        stats_.flippingMode = 1;
        VX_LOG(sys::Logger::Debug) << "flipping mode";
    }
    countUpdate();
}

} // namespace vx::dez::update
