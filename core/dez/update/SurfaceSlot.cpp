/*
 * Returns a surface slot to its blank state and fills a damage map with a single value.
 */
#include "core/dez/update/SurfaceSlot.h"

namespace vx::dez::update {

void SurfaceSlot::setMap(sys::DamageMap& map, const sys::geometry::RectL& rect,
                         const sys::DamageCell& value) {
    map.reset(rect, value);
}

// The surface, its view and the two transforms are left as they are.
void SurfaceSlot::reset() {
    placement = {};
    sourceRect = {};
    moveDelta = {};
    flags = (flags & ~(Defined | Placed | MoveAssembling)) | Readable;
    wholeDamage = false;
    colourKey = noColourKey;
    zOrder = 0;
    damage.reset(damage.rect(), sys::DamageCell{});
    moveMap.reset(moveMap.rect(), sys::DamageCell{});
}

} // namespace vx::dez::update
