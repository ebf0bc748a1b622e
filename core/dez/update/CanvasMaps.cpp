/*
 * Works on maps made of rows of cells, each cell a rectangle with one value, by walking one map
 * and painting clipped or shifted rectangles into another. Later paints replace earlier ones, so
 * the damage functions first paint the cautious answer, Damaged, and then lay Moved cells over the
 * parts whose old pixels can be reused. In the do-while walks, continue still runs at.next(), so
 * skipping a cell goes on to the next one.
 */
#include "core/dez/update/CanvasMaps.h"

#include "core/pixel/geometry/Geometry.h"

#include <algorithm>

namespace vx::dez::update::canvasMaps {

using sys::DamageCell;
using sys::geometry::intersect;
using sys::geometry::isEmpty;
using sys::geometry::RectL;
using sys::geometry::shifted;

void paintKeyRuns(sys::CompositionMap& map, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::uint8_t id, const std::uint32_t* row, std::uint32_t key) {
    constexpr std::uint32_t colour = 0x00FFFFFF;
    std::int32_t s = 0;
    // For six pixels K K a K a a, where K matches the key, this paints {x, y, 2, 1} and {x + 3, y,
    // 1, 1}.
    while (s < width) {
        if ((row[s] & colour) != (key & colour)) {
            ++s;
            continue;
        }
        std::int32_t n = 1;
        while (s + n < width && (row[s + n] & colour) == (key & colour))
            ++n;
        map.paint({x + s, y, n, 1}, id);
        s += n;
    }
}

void paintCellsWhere(const sys::CompositionMap& source,
                     const std::function<bool(std::uint8_t)>& predicate,
                     sys::CompositionMap& target, std::int32_t offsetX, std::int32_t offsetY) {
    auto at = source.begin();
    do {
        if (at.cell->width > 0 && at.row->height > 0 && predicate(at.cell->value))
            target.paint(shifted(at.rect(), offsetX, offsetY), at.cell->value);
    } while (at.next());
}

void addSurfaceDamage(sys::DamageMap& target, const sys::DamageMap& surfaceDamage,
                      const RectL& rect, const sys::geometry::Transform& toCanvas) {
    const RectL r = intersect(rect, surfaceDamage.rect());
    if (isEmpty(r))
        return;
    auto at = surfaceDamage.begin();
    do {
        const DamageCell& value = at.cell->value;
        if (value.kind == DamageCell::Clean)
            continue;
        const RectL i = intersect(at.rect(), r);
        if (isEmpty(i))
            continue;
        target.paint(sys::geometry::transformRect(toCanvas, i), DamageCell{DamageCell::Damaged});
        if (value.kind == DamageCell::Moved) {
            // Only pixels whose source also lies in r stay a move. With r spanning x 0 to 100 and
            // a cell at x 0, width 50, dx 20, the source -20 to 30 is cut to 0 to 30, so 20 to 50
            // becomes moved and 0 to 20 stays damaged.
            const RectL j = intersect(shifted(i, -value.dx, -value.dy), r);
            if (!isEmpty(j))
                target.paint(sys::geometry::transformRect(toCanvas, shifted(j, value.dx, value.dy)),
                             value);
        }
    } while (at.next());
    target.merge();
}

void moveDamage(const sys::DamageMap& source, const RectL& rect, std::int32_t toX, std::int32_t toY,
                sys::DamageMap& target) {
    const std::int32_t dx = toX - rect.x;
    const std::int32_t dy = toY - rect.y;
    const RectL destination = intersect({toX, toY, rect.width, rect.height}, source.rect());
    if (isEmpty(destination))
        return;
    target.paint(destination, DamageCell{DamageCell::Damaged});
    // Parts of the destination whose source falls outside the map have no known content and stay
    // damaged.
    const RectL from = intersect(shifted(destination, -dx, -dy), source.rect());
    if (isEmpty(from))
        return;
    auto at = source.begin();
    do {
        const RectL i = intersect(at.rect(), from);
        if (isEmpty(i))
            continue;
        const DamageCell& value = at.cell->value;
        // Offsets add up: a cell already moved by dx 5 and now moved by 10 is recorded with 15,
        // pointing to where its pixels lay before both moves.
        if (value.kind == DamageCell::Clean || value.kind == DamageCell::Moved)
            target.paint(shifted(i, dx, dy),
                         DamageCell{DamageCell::Moved, value.dx + dx, value.dy + dy});
        else if (value.kind == DamageCell::Damaged)
            target.paint(shifted(i, dx, dy), DamageCell{DamageCell::Damaged});
    } while (at.next());
}

void forEachCell(sys::DamageMap& map, const std::function<void(const RectL&, DamageCell&)>& visit) {
    auto at = map.begin();
    do {
        visit(at.rect(), at.cell->value);
    } while (at.next());
}

// A move by (0, 0) is kept at any size; otherwise a 7 x 100 cell is demoted and an 8 x 8 one is
// not.
void demoteSmallMove(const RectL& rect, DamageCell& value) {
    if (value.kind == DamageCell::Moved && (value.dx != 0 || value.dy != 0) &&
        (rect.height < 8 || rect.width < 8))
        value = DamageCell{DamageCell::Damaged};
}

void relabelCells(sys::CompositionMap& map, std::uint8_t oldId, std::uint8_t newId) {
    for (auto* row = map.firstRow(); row; row = row->next)
        for (auto* cell = row->firstCell; cell; cell = cell->next)
            if (cell->value == oldId)
                cell->value = newId;
}

} // namespace vx::dez::update::canvasMaps
