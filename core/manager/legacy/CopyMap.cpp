/*
 * Turns the changes between two frames of a window into device copies and surface draws.
 * applyDamage() translates a canvas damage map into window coordinates, painting draws straight
 * into current_ and collecting copies in scratch_ through addCopyRect() before it lays them over
 * current_. One of the draw methods then walks current_ and issues the device calls; after a page
 * flip advancePage() ages the cells so that the other page catches up. The draw methods clip to
 * the rectangle they are given, so several calls with different surfaces can carry out one map.
 */
#include "core/manager/legacy/CopyMap.h"

#include "core/pixel/geometry/Geometry.h"

#include <algorithm>
#include <vector>

namespace vx::nazo {

using sys::geometry::intersect;
using sys::geometry::isEmpty;
using sys::geometry::RectL;
using sys::geometry::shifted;

namespace copy_map_detail {

bool hasOffset(const CopyCell& cell) {
    return cell.dx != 0 || cell.dy != 0;
}

DrawPoint topLeft(const sys::geometry::Transform& transform, const RectL& r) {
    const RectL mapped = sys::geometry::transformRect(transform, r);
    return {mapped.x, mapped.y};
}

// Points into the map itself, so it is good only until the map's cells are split or merged;
// changing a cell's value does no harm.
struct Placed {
    RectL rect;
    CopyRectMap::Cell* cell;
};

// The map's cells row by row, so that passes can run in any direction.
std::vector<std::vector<Placed>> rowsOf(CopyRectMap& map) {
    std::vector<std::vector<Placed>> rows;
    std::int32_t rowY = 0;
    for (CopyRectMap::Row* row = map.firstRow(); row; row = row->next) {
        std::vector<Placed>& cells = rows.emplace_back();
        std::int32_t cellX = 0;
        for (CopyRectMap::Cell* cell = row->firstCell; cell; cell = cell->next) {
            // Positions are summed up from the sizes: in a map at x 10, cells 30 and 20 wide start
            // at 10 and 40.
            cells.push_back({{map.x() + cellX, map.y() + rowY, cell->width, row->height}, cell});
            cellX += cell->width;
        }
        rowY += row->height;
    }
    return rows;
}

// Calls f on the first cell before asking for a next one, so the map must have at least one. The
// callable may change a cell's value but must paint only into other maps, as painting could split
// cells under the iterator.
template <class Map, class F> void forEachCell(Map& map, F&& f) {
    auto at = map.begin();
    do {
        f(at.rect(), *at.cell);
    } while (at.next());
}

} // namespace copy_map_detail

using namespace copy_map_detail;

CopyMap::CopyMap(const RectL& bounds, const CopyCell& value) {
    current_.reset(bounds, value);
}

void CopyMap::resetDamaged(std::int32_t width, std::int32_t height) {
    current_.reset({0, 0, width, height}, {CopyCell::Damaged, 0, 0});
}

void CopyMap::resetUnchanged() {
    current_.reset(current_.rect(), {CopyCell::Moved, 0, 0});
}

// A cell takes two flips to settle: drawn in one frame, it becomes {Moved, 0, 0}, is copied in
// place onto the other page in the next, and then becomes Clean.
void CopyMap::advancePage() {
    forEachCell(current_, [](const RectL&, CopyRectMap::Cell& cell) {
        CopyCell& v = cell.value;
        if (v.kind == CopyCell::Damaged || (v.kind == CopyCell::Moved && hasOffset(v)))
            v = {CopyCell::Moved, 0, 0};
        else if (v.kind == CopyCell::Moved)
            v = {CopyCell::Clean, 0, 0};
    });
    current_.merge();
}

void CopyMap::applyDamage(const sys::DamageMap& damage, const RectL& previous, DrawPoint offset) {
    const RectL area = intersect(previous, damage.rect());
    if (isEmpty(area))
        return;
    // Copies gather here, so that no copy of this frame takes another's result for its source.
    // Clean in this map means untouched, which is why the last walk skips it and leaves current_
    // as it is there.
    scratch_.reset(current_.rect(), {CopyCell::Clean, 0, 0});
    forEachCell(damage, [&](const RectL& rect, const CopyRectMap::Cell& cell) {
        const CopyCell& v = cell.value;
        if (v.kind == CopyCell::Clean)
            return;
        const RectL part = intersect(rect, area);
        if (isEmpty(part))
            return;
        // With the window at (100, 50) the offset is (-100, -50). A damage cell at (120, 60) moved
        // by dx 5 then has its source at (15, 10) and its destination at (20, 10).
        if (v.kind == CopyCell::Moved)
            addCopyRect(shifted(part, offset.x - v.dx, offset.y - v.dy),
                        {part.x + offset.x, part.y + offset.y});
        else if (v.kind == CopyCell::Damaged)
            current_.paint(shifted(part, offset.x, offset.y), {CopyCell::Damaged, 0, 0});
    });
    forEachCell(scratch_, [&](const RectL& rect, const CopyRectMap::Cell& cell) {
        if (cell.value.kind != CopyCell::Clean)
            current_.paint(rect, cell.value);
    });
    current_.merge();
}

void CopyMap::addCopyRect(const RectL& source, DrawPoint destination) {
    const DrawPoint d{destination.x - source.x, destination.y - source.y};
    const RectL target =
        intersect({destination.x, destination.y, source.width, source.height}, current_.rect());
    if (isEmpty(target))
        return;
    // The whole target starts as a draw; the parts with a usable source are painted over it below.
    scratch_.paint(target, {CopyCell::Damaged, 0, 0});
    const RectL from = intersect(shifted(target, -d.x, -d.y), current_.rect());
    if (isEmpty(from))
        return;
    forEachCell(current_, [&](const RectL& rect, const CopyRectMap::Cell& cell) {
        const RectL part = intersect(rect, from);
        if (isEmpty(part))
            return;
        const CopyCell& v = cell.value;
        if (v.kind < CopyCell::Clean || v.kind > CopyCell::Damaged)
            throw "bad op in addCopyRect";
        if (v.kind == CopyCell::Damaged) {
            scratch_.paint(shifted(part, d.x, d.y), {CopyCell::Damaged, 0, 0});
            return;
        }
        // Offsets add up, since the device still holds the content at its older place: moved by 3
        // before and by 5 now, it is copied from 8 away.
        scratch_.paint(shifted(part, d.x, d.y), {CopyCell::Moved, v.dx + d.x, v.dy + d.y});
        // Widened before multiplying, so that a large cell cannot overflow. A copy of 100 by 40
        // counts 4000, below CopyThreshold; one more of 100 by 10 reaches 5000, and
        // drawSingleBuffered() then copies.
        copiedArea_ += std::int64_t{part.width} * part.height;
    });
}

void CopyMap::shiftOrigin(DrawPoint shift) {
    if (shift.x == 0 && shift.y == 0)
        return;
    CopyRectMap next;
    // Starts as all draws, so the strip that no old cell covers after the shift is drawn.
    next.reset(current_.rect(), {CopyCell::Damaged, 0, 0});
    forEachCell(current_, [&](const RectL& rect, const CopyRectMap::Cell& cell) {
        const RectL part = intersect(shifted(rect, -shift.x, -shift.y), next.rect());
        if (isEmpty(part))
            return;
        const CopyCell& v = cell.value;
        // With a shift of (10, 0), a clean cell at x 30 lands at 20 with dx -10, so its source is
        // 20 + 10 = 30, where the device still has the content.
        if (v.kind == CopyCell::Clean)
            next.paint(part, {CopyCell::Moved, -shift.x, -shift.y});
        else if (v.kind == CopyCell::Moved)
            next.paint(part, {CopyCell::Moved, v.dx - shift.x, v.dy - shift.y});
        else
            next.paint(part, v);
    });
    next.merge();
    current_.assign(next);
    copiedArea_ = 0;
    scratch_.reset({}, {CopyCell::Clean, 0, 0});
}

void CopyMap::drawDoubleBuffered(DeviceDraw& device, const sys::geometry::Transform& transform,
                                 const RectL& rect, const sys::Surface& surface,
                                 std::uint32_t quality) {
    // The copies read the shown page and not the one being drawn, so their order does not matter.
    // The map is left unchanged, since advancePage() needs to see what this page received.
    forEachCell(current_, [&](const RectL& cellRect, const CopyRectMap::Cell& cell) {
        const RectL part = intersect(cellRect, rect);
        if (isEmpty(part))
            return;
        const CopyCell& v = cell.value;
        if (v.kind == CopyCell::Moved)
            device.copyRect(sys::geometry::transformRect(transform, part),
                            topLeft(transform, shifted(part, -v.dx, -v.dy)), device.getShownPage());
        else if (v.kind == CopyCell::Damaged)
            device.drawSurface(sys::geometry::transformRect(transform, part), surface, quality);
    });
}

void CopyMap::drawSingleBuffered(DeviceDraw& device, const sys::geometry::Transform& transform,
                                 const RectL& rect, const sys::Surface& surface,
                                 std::uint32_t quality) {
    if (copiedArea_ < CopyThreshold) {
        forEachCell(current_, [&](const RectL& cellRect, const CopyRectMap::Cell& cell) {
            const CopyCell& v = cell.value;
            if (v.kind != CopyCell::Damaged && !(v.kind == CopyCell::Moved && hasOffset(v)))
                return;
            const RectL part = intersect(cellRect, rect);
            if (!isEmpty(part))
                device.drawSurface(sys::geometry::transformRect(transform, part), surface, quality);
        });
        return;
    }
    // A cell copied there becomes Clean, so the walk below leaves it alone; a copy whose source
    // was overwritten comes back as Damaged and is drawn.
    copyPasses(device, transform, rect);
    current_.merge();
    forEachCell(current_, [&](const RectL& cellRect, const CopyRectMap::Cell& cell) {
        if (cell.value.kind != CopyCell::Moved && cell.value.kind != CopyCell::Damaged)
            return;
        const RectL part = intersect(cellRect, rect);
        if (!isEmpty(part))
            device.drawSurface(sys::geometry::transformRect(transform, part), surface, quality);
    });
}

void CopyMap::copyPasses(DeviceDraw& device, const sys::geometry::Transform& transform,
                         const RectL& rect) {
    // The signs of the offset choose the pass, and each offset fits exactly one. When two
    // neighbouring cells move left by 10, the one at 0 reads 10 to 20 and must go before the other
    // writes there.
    struct Pass {
        bool rightToLeft;
        bool bottomToTop;
        bool (*handles)(const CopyCell&);
    };
    // Each pass copies in the direction that reads every source before it is overwritten.
    static const Pass passes[] = {
        {false, false, [](const CopyCell& v) { return v.dx <= 0 && v.dy <= 0; }},
        {true, false, [](const CopyCell& v) { return v.dx >= 1 && v.dy <= 0; }},
        {false, true, [](const CopyCell& v) { return v.dx <= 0 && v.dy >= 1; }},
        {true, true, [](const CopyCell& v) { return v.dx >= 1 && v.dy >= 1; }},
    };
    CopyRectMap done;
    CopyRectMap overwritten;
    for (const Pass& pass : passes) {
        done.reset(current_.rect(), {CopyCell::Clean, 0, 0});
        bool waiting = false;
        // Rebuilt for each pass, because the painting and merging at the end of the previous one
        // can replace the cells the pointers refer to.
        std::vector<std::vector<Placed>> rows = rowsOf(current_);
        if (pass.bottomToTop)
            std::reverse(rows.begin(), rows.end());
        for (std::vector<Placed>& row : rows) {
            if (pass.rightToLeft)
                std::reverse(row.begin(), row.end());
            for (const Placed& placed : row) {
                CopyCell& v = placed.cell->value;
                if (v.kind != CopyCell::Moved || !hasOffset(v))
                    continue;
                // A cell outside the rectangle belongs to another surface's call.
                const RectL part = intersect(placed.rect, rect);
                if (isEmpty(part))
                    continue;
                if (!pass.handles(v)) {
                    waiting = true;
                    continue;
                }
                device.copyRect(sys::geometry::transformRect(transform, part),
                                topLeft(transform, shifted(part, -v.dx, -v.dy)), -1);
                done.paint(part, {CopyCell::Damaged, 0, 0});
                v = {CopyCell::Clean, 0, 0};
            }
        }
        if (!waiting)
            return;
        // A copy whose source this pass overwrote is drawn from the surface instead.
        overwritten.reset(current_.rect(), {CopyCell::Clean, 0, 0});
        forEachCell(current_, [&](const RectL& cellRect, const CopyRectMap::Cell& cell) {
            const CopyCell& v = cell.value;
            if (v.kind != CopyCell::Moved || !hasOffset(v))
                return;
            const RectL source = shifted(cellRect, -v.dx, -v.dy);
            forEachCell(done, [&](const RectL& doneRect, const CopyRectMap::Cell& doneCell) {
                if (doneCell.value.kind != CopyCell::Damaged)
                    return;
                // A copy to x 50..60 with dx 20 reads 30..40. If this pass wrote 35..45, the hit
                // is 35..40, and 55..60 must be drawn.
                const RectL hit = intersect(doneRect, source);
                if (!isEmpty(hit))
                    overwritten.paint(shifted(hit, v.dx, v.dy), {CopyCell::Damaged, 0, 0});
            });
        });
        forEachCell(overwritten, [&](const RectL& cellRect, const CopyRectMap::Cell& cell) {
            if (cell.value.kind != CopyCell::Clean)
                current_.paint(cellRect, cell.value);
        });
        current_.merge();
    }
}

} // namespace vx::nazo
