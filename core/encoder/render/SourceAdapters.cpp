/*
 * Prepares tile groups for the mapper that codes them. Configuring an adapter gives the mapper the
 * frame size and the regions to fill; encoding then rewrites the source list of each group from
 * the shared source table and passes the groups on. The table is read at every encode, so a
 * changed layout or an emptied slot takes effect with the next one.
 */
#include "core/encoder/render/SourceAdapters.h"

#include "core/pixel/geometry/PixelRounding.h"
#include "core/sys/assert/Assert.h"

#include <cmath>
#include <map>

namespace vx::nazo::vx3::encoder {

using sys::geometry::RectL;
using sys::geometry::Transform;

// Regions may overlap: side bands and side bars run the full height and cross the upper and lower
// ones in the corners.
std::vector<FillRegion> computeFillRegions(const RectL& c, PixelSize frame,
                                           const FillParameters& p) {
    std::vector<FillRegion> out;
    const auto add = [&out](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                            std::int32_t value) {
        // Drops bands of no size, and also the negative sizes that arise where the content reaches
        // past the frame.
        if (w >= 1 && h >= 1)
            out.push_back({x, y, w, h, static_cast<std::uint32_t>(value)});
    };
    const std::int32_t W = frame.width;
    const std::int32_t H = frame.height;
    // For a frame of 100 x 80 and content of 60 x 50 at (10, 20), the bands are 10 wide on the
    // left, 20 high at the top, 10 high at the bottom and 30 wide on the right.
    if (!(c == RectL{0, 0, W, H})) {
        add(0, 0, c.x, H, 0);
        add(0, 0, W, c.y, 0);
        add(0, c.y + c.height, W, H - c.y - c.height, 0);
        add(c.x + c.width, 0, W - c.x - c.width, H, 0);
    }
    if (p.sideBarWidth != 0) {
        add(0, 0, p.sideBarWidth, H, p.barValue);
        add(W - p.sideBarWidth, 0, p.sideBarWidth, H, p.barValue);
    }
    if (p.topBarHeight != 0) {
        add(0, 0, W, p.topBarHeight, p.barValue);
        add(0, H - p.topBarHeight, W, p.topBarHeight, p.barValue);
    }
    // The strips lie inside the border rectangle: with x 10, width 50 and thickness 2, the right
    // strip starts at 58.
    if (const std::int32_t t = p.borderThickness; t != 0) {
        add(p.borderX, p.borderY, p.borderWidth, t, p.borderValue);
        add(p.borderX, p.borderY + p.borderHeight - t, p.borderWidth, t, p.borderValue);
        add(p.borderX, p.borderY, t, p.borderHeight, p.borderValue);
        add(p.borderX + p.borderWidth - t, p.borderY, t, p.borderHeight, p.borderValue);
    }
    return out;
}

bool isHalfResolution(const sys::Surface& source) {
    const Transform::Decomposition parts = Transform::decompose(source.transform());
    return std::abs(parts.scaleX - 2) < sys::geometry::pixelSnapTolerance &&
           std::abs(parts.scaleY - 2) < sys::geometry::pixelSnapTolerance;
}

// One source at another scale gives false whatever the seed is; the seed decides only when every
// slot is empty.
bool allSourcesHalfResolution(const SourceTable& table, bool seed) {
    bool any = false;
    for (const auto& source : table.sources) {
        if (!source)
            continue;
        any = true;
        if (!isHalfResolution(*source))
            return false;
    }
    return seed || any;
}

SourceAdapterBase::SourceAdapterBase(const SourceTable& table,
                                     std::unique_ptr<TileGroupSink> mapper)
    : table_(table), mapper_(std::move(mapper)) {}

void SourceAdapterBase::configure(const RectL& contentRect, PixelSize frameSize,
                                  const FillParameters& fill) {
    mapper_->setSize(frameSize);
    mapper_->setFillRegions(computeFillRegions(contentRect, frameSize, fill));
}

// All groups have their sources before the mapper sees the first one. Lists that the caller put in
// the groups are lost.
void SourceAdapterBase::encode(std::vector<TileGroup>& groups) {
    for (TileGroup& group : groups)
        assignSources(group);
    mapper_->encode(groups);
}

void SourceAdapterBase::setMode(int mode) {
    mapper_->setMode(mode);
}

void SourceAdapterBase::selectChannel(int channel) {
    mapper_->selectChannel(channel);
}

void SingleSourceAdapter::assignSources(TileGroup& group) const {
    const auto& map = table_.singleSourceMap;
    const auto* row = map.firstRow();
    const auto* cell = row->firstCell;
    if (cell->next != nullptr || row->next != nullptr || cell->width != map.width() ||
        row->height != map.height())
        VX_ASSERT_FAILED("the single-source map is one whole cell");
    // The entry's rectangle list is left empty here, whereas the multi-source adapter lists the
    // part that each cell covers.
    group.sources.clear();
    const sys::Surface* source =
        cell->value == SourceTable::kNoSource ? nullptr : table_.sources[cell->value].get();
    // An empty slot gives nothing to read: the coders fill what no source covers.
    if (source != nullptr)
        group.sources.push_back({source, {}, Transform::identity()});
}

// Walks the source map row by row over rect2, starting from the cell at the corner of rect, and
// collects the clipped part of each cell under its source. For an area from 0 to 64 and cells from
// 0 to 40 and 40 to 100, the parts are 40 and 24 wide.
void MultiSourceAdapter::assignSources(TileGroup& group) const {
    const RectL area = group.rect2;
    // Keyed by source index, so a source seen in several cells gets one entry with several
    // rectangles, and the entries come out in ascending order.
    std::map<std::uint8_t, TileGroupSource> found;
    auto at = table_.sourceMap.locate(group.rect.x, group.rect.y);
    // The edges are summed in 64 bits so that a position plus a size cannot overflow.
    const std::int64_t right = std::int64_t{area.x} + area.width;
    const std::int64_t bottom = std::int64_t{area.y} + area.height;
    while (true) {
        // One row: every cell from here that starts left of the area's right edge.
        auto cell = at;
        while (true) {
            const RectL r = cell.rect();
            // A slot the layout names may be empty (its surface went, or its view could not be
            // taken): it gives nothing to read.
            const sys::Surface* source = cell.cell->value == SourceTable::kNoSource
                                             ? nullptr
                                             : table_.sources[cell.cell->value].get();
            if (source != nullptr) {
                TileGroupSource& entry = found[cell.cell->value];
                entry.source = source;
                const std::int64_t x0 = std::max<std::int64_t>(r.x, area.x);
                const std::int64_t y0 = std::max<std::int64_t>(r.y, area.y);
                const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{r.x} + r.width, right);
                const std::int64_t y1 =
                    std::min<std::int64_t>(std::int64_t{r.y} + r.height, bottom);
                // A cell that misses the area would give a negative size; it is held at 0.
                entry.rects.push_back(
                    {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                     static_cast<std::int32_t>(std::max<std::int64_t>(x1 - x0, 0)),
                     static_cast<std::int32_t>(std::max<std::int64_t>(y1 - y0, 0))});
            }
            // Tested after the cell is handled, so the cell that reaches the right edge is still
            // included.
            if (std::int64_t{r.x} + r.width >= right || cell.cell->next == nullptr)
                break;
            // The offset must grow by the old cell's width before the pointer moves on.
            cell.cellX += cell.cell->width;
            cell.cell = cell.cell->next;
        }
        // The next row, if it starts above the area's bottom, from its first cell that ends
        // right of the area's left edge.
        if (at.row->next == nullptr || std::int64_t{at.rect().y} + at.row->height >= bottom)
            break;
        // As with the columns, the row's height is added while the pointer still names the old
        // row.
        at.rowY += at.row->height;
        at.row = at.row->next;
        at.cell = at.row->firstCell;
        at.cellX = 0;
        // Rows may be divided differently, so the starting column is searched afresh. cellX counts
        // from the map's left edge, hence the map's x in the comparison.
        while (at.cell->next != nullptr &&
               std::int64_t{table_.sourceMap.x()} + at.cellX + at.cell->width <= area.x) {
            at.cellX += at.cell->width;
            at.cell = at.cell->next;
        }
    }
    group.sources.clear();
    // The map is local, so its entries can be moved into the group instead of copied.
    for (auto& [index, entry] : found) {
        entry.transform = Transform::identity();
        group.sources.push_back(std::move(entry));
    }
}

} // namespace vx::nazo::vx3::encoder
