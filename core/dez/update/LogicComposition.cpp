// Which surface is visible where (the composition map) and what changed (the canvas damage map).

#include "core/dez/update/CanvasMaps.h"
#include "core/dez/update/UpdateEngineLogic.h"

#include "core/pixel/geometry/Geometry.h"
#include "core/pixel/geometry/RectangleRuns.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/text/StringUtils.h"

#include <algorithm>
#include <vector>

namespace vx::dez::update {

using sys::DamageCell;
using sys::geometry::enclosing;
using sys::geometry::intersect;
using sys::geometry::isEmpty;
using sys::geometry::RectL;
using sys::geometry::shifted;

// stacking_ runs from the bottom surface to the top one, so later paints cover earlier ones. The
// bottom surface is painted whole, whatever its colour key, as it has nothing beneath to compare
// with. Placements {0, 0, 100, 100} and {80, 50, 100, 100} give a map of {0, 0, 180, 150}, whose
// uncovered corners stay noSurface.
void UpdateEngineLogic::rebuildCompositionMap() {
    if (stacking_.empty()) {
        composition_.reset({0, 0, 0, 0}, sys::noSurface);
        return;
    }
    RectL bounds = surfaces_[stacking_.front()].placement;
    for (std::size_t i = 1; i < stacking_.size(); ++i)
        bounds = enclosing(bounds, surfaces_[stacking_[i]].placement);
    composition_.reset(bounds, sys::noSurface);
    composition_.paint(surfaces_[stacking_.front()].placement, stacking_.front());
    for (std::size_t i = 1; i < stacking_.size(); ++i) {
        const std::uint8_t id = stacking_[i];
        composeSurface(composition_, 0, 0, surfaces_[id], surfaces_[id].placement, id);
    }
}

// A surface without a key takes the whole rectangle; a keyed one shows where nothing lies below or
// where the pixel below has the key colour. rect is in map coordinates, and the offset is the
// map's origin on the canvas: 0 for the composition map, the corner of the damaged area in
// propagateDamage.
void UpdateEngineLogic::composeSurface(sys::CompositionMap& map, std::int32_t offsetX,
                                       std::int32_t offsetY, const SurfaceSlot& keyed,
                                       const RectL& rect, std::uint8_t id) {
    if (!keyed.hasColourKey()) {
        map.paint(rect, id);
        return;
    }
    // The result is gathered in a map of its own, so that the walk over map still sees what lay
    // below and not cells just painted with id.
    sys::CompositionMap visible;
    visible.reset({0, 0, rect.width, rect.height}, sys::noSurface);
    std::vector<std::uint32_t> row;
    auto at = map.begin();
    do {
        const RectL i = intersect(at.rect(), rect);
        if (isEmpty(i))
            continue;
        const std::uint8_t below = at.cell->value;
        if (below == sys::noSurface) {
            visible.paint(shifted(i, -rect.x, -rect.y), id);
        } else if (surfaces_[below].has(SurfaceSlot::Readable) && surfaces_[below].view) {
            SurfaceSlot& lower = surfaces_[below];
            // The pixels as the lower surface shows them on the canvas, through its own view:
            // its source rectangle, scale and orientation all apply.
            const RectL shown = intersect(shifted(i, offsetX, offsetY),
                                          sys::geometry::innerRect(lower.view->bounds()));
            try {
                row.resize(static_cast<std::size_t>(std::max(shown.width, 0)));
                for (std::int32_t r = 0; r < shown.height; ++r) {
                    lower.view->readXrgb({static_cast<double>(shown.x),
                                          static_cast<double>(shown.y + r),
                                          static_cast<double>(shown.width), 1.0},
                                         row.data());
                    // Canvas coordinates are turned back into ones relative to rect: with offsetX
                    // 100 and rect.x 10, shown.x 115 lands in column 5.
                    canvasMaps::paintKeyRuns(visible, shown.x - offsetX - rect.x,
                                             shown.y - offsetY - rect.y + r, shown.width, id,
                                             row.data(), keyed.colourKey);
                }
            } catch (...) {
                VX_LOG(sys::Logger::Warn)
                    << "surface " << int{below} << " cannot be read ("
                    << sys::describeCurrentException() << "): keyed surfaces are hidden over it";
                // While the flag is clear, the surface is not read again, which spares a failure
                // and a log line for each further cell.
                lower.flags &= ~SurfaceSlot::Readable;
            }
        }
        // Key runs are one pixel high, so merging after each composed cell keeps their number
        // down.
        nazo::mergeRectangleRuns(visible);
    } while (at.next());
    canvasMaps::paintCellsWhere(visible, canvasMaps::isSurfaceCell, map, rect.x, rect.y);
}

void UpdateEngineLogic::propagateDamage() {
    if (stats_.syncMode != 2 && stacking_.size() > 1) {
        // Bottom to top matters: damage painted on an upper surface here is found when the loop
        // reaches that surface as the lower one, and so travels on up the stack. As u starts above
        // e, the damage map being walked is not painted meanwhile.
        for (std::size_t e = 0; e + 1 < stacking_.size(); ++e) {
            const std::uint8_t lowerId = stacking_[e];
            const SurfaceSlot& lower = surfaces_[lowerId];
            auto at = lower.damage.begin();
            do {
                if (at.cell->value.kind == DamageCell::Clean || isEmpty(at.rect()))
                    continue;
                const RectL d = sys::geometry::transformRect(lower.surfaceToCanvas, at.rect());
                if (isEmpty(d))
                    continue;
                sys::CompositionMap area;
                area.reset({0, 0, d.width, d.height}, lowerId);
                for (std::size_t u = e + 1; u < stacking_.size(); ++u) {
                    const std::uint8_t upperId = stacking_[u];
                    SurfaceSlot& upper = surfaces_[upperId];
                    const RectL x = intersect(upper.placement, d);
                    if (isEmpty(x))
                        continue;
                    // Changed pixels below can change where the key matches, so visibility is
                    // worked out afresh. The area's origin is the corner of d, hence the shift by
                    // -d and d as the offset.
                    composeSurface(area, d.x, d.y, upper, shifted(x, -d.x, -d.y), upperId);
                    const RectL own =
                        intersect(sys::geometry::transformRect(upper.canvasToSurface, x),
                                  upper.damage.rect());
                    if (!isEmpty(own)) {
                        upper.damage.paint(own, DamageCell{DamageCell::Damaged});
                        VX_LOG(sys::Logger::Verbose)
                            << "damage of surface " << int{lowerId} << " reaches surface "
                            << int{upperId} << " at " << own;
                    }
                }
                canvasMaps::paintCellsWhere(area, canvasMaps::isSurfaceCell, composition_, d.x,
                                            d.y);
            } while (at.next());
        }
    }
    nazo::mergeRectangleRuns(composition_);
}

void UpdateEngineLogic::buildCanvasDamage() {
    // A full refresh overrides moves and surface damage, and one call uses it up.
    if (fullRefresh_) {
        canvasDamage_.reset(composition_.rect(), DamageCell{DamageCell::Damaged});
        fullRefresh_ = false;
        return;
    }
    canvasDamage_.reset(composition_.rect(), DamageCell{});
    const RectL canvas = canvasDamage_.rect();
    for (const std::uint8_t id : stacking_) {
        const SurfaceSlot& slot = surfaces_[id];
        if (slot.moveDelta.isZero())
            continue;
        const MoveDelta& m = slot.moveDelta;
        // Subtracting the delta gives the old place: {30, 0, 100, 50} after a move of 10 to the
        // right was {20, 0, 100, 50}. What the surface uncovered there must be redrawn.
        const RectL previous =
            intersect({slot.placement.x - m.dx, slot.placement.y - m.dy,
                       slot.placement.width - m.dw, slot.placement.height - m.dh},
                      canvas);
        if (!isEmpty(previous))
            canvasDamage_.paint(previous, DamageCell{DamageCell::Damaged});
    }
    auto at = composition_.begin();
    do {
        const std::uint8_t g = at.cell->value;
        const RectL k = at.rect();
        if (g == sys::noSurface || isEmpty(k))
            continue;
        const SurfaceSlot& slot = surfaces_[g];
        const RectL s = sys::geometry::transformRect(slot.canvasToSurface, k);
        const MoveDelta& m = slot.moveDelta;
        if (!m.isZero()) {
            canvasDamage_.paint(k, DamageCell{DamageCell::Damaged});
            if (m.dw == 0 && m.dh == 0) {
                // A pixel counts as moved only if its source lies in the same cell: k {30, 0, 100,
                // 50} with dx 10 gives {40, 0, 90, 50}, and the strip from 30 to 40 stays damaged.
                // After a resize the whole cell stays damaged.
                const RectL moved = intersect(intersect(k, shifted(k, m.dx, m.dy)), canvas);
                if (!isEmpty(moved))
                    canvasDamage_.paint(moved, DamageCell{DamageCell::Moved, m.dx, m.dy});
            }
        }
        // Painted after the move, so that content the surface itself changed wins over the cells
        // recorded above.
        canvasMaps::addSurfaceDamage(canvasDamage_, slot.damage, s, slot.surfaceToCanvas);
    } while (at.next());
}

// The flag and the move map are cleared together, so no half-assembled cells are left for a later
// move; the map keeps its rectangle.
void UpdateEngineLogic::dropUnfinishedMoves() {
    for (const std::uint8_t id : stacking_) {
        SurfaceSlot& slot = surfaces_[id];
        if (!slot.has(SurfaceSlot::MoveAssembling))
            continue;
        VX_LOG(sys::Logger::Warn) << "unfinished move of surface " << int{id} << " dropped";
        slot.flags &= ~SurfaceSlot::MoveAssembling;
        slot.moveMap.reset(slot.moveMap.rect(), DamageCell{});
    }
}

} // namespace vx::dez::update
