/*
 * Compacts a composition map in place, and copies chosen damage cells by walking the source and
 * painting each into the target.
 */
#include "core/pixel/geometry/RectangleRuns.h"

namespace vx::nazo {

void mergeRectangleRuns(sys::CompositionMap& map) {
    map.merge();
}

void copyCellsWhere(sys::DamageMap& target,
                    const std::function<bool(const sys::DamageCell&)>& predicate,
                    const sys::DamageMap& source, std::int32_t offsetX, std::int32_t offsetY) {
    // Source and target must be different maps, since painting invalidates a cursor on the painted
    // map.
    sys::DamageMap::ConstRectPtr at = source.begin();
    do {
        const sys::DamageCell& value = at.cell->value;
        if (predicate(value)) {
            sys::geometry::RectL r = at.rect();
            r.x += offsetX;
            r.y += offsetY;
            target.paint(r, value);
        }
    } while (at.next());
}

} // namespace vx::nazo
