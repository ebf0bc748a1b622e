/*
 * Keeps a map of rectangles with the age of the last damage and the coding quality of each part of
 * the frame, and derives from it a plan of what to code and what to heal. Resizing starts the
 * history afresh, and painting puts new values over regions. The empty-render policy, the healing
 * quality and the folding of qualities change cells in place, so they affect a plan only when they
 * run before it is derived.
 */
#include "core/encoder/render/TGMap.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {

namespace tg_map {
// Rounds a value of 0 or more up to a multiple of the step: 100 with a step of 64 gives 163 / 64 =
// 2, so 128.
std::int32_t roundUp(std::int32_t v, std::int32_t step) {
    return (v + step - 1) / step * step;
}

// A region of age `age` is coded again: `lastNew` is the last age at which a new change is coded
// again, for a head of `pages` pages.
bool isCoded(std::int32_t age, std::int32_t lastNew) {
    // With lastNew = 1, ages 0 and 1 are coded as new damage and ages 3 and 4 as the healing pass,
    // while age 2 is not coded.
    return (0 <= age && age <= lastNew) || (3 <= age && age <= lastNew + 3);
}

// The qualities kept when at most `limit` of the ascending `qualities` may stay: of the two
// closest, the higher goes, until few enough are left. The lowest always stays.
std::vector<std::uint8_t> foldedQualities(std::vector<std::uint8_t> qualities, std::size_t limit) {
    // With a limit of 2, the qualities 10, 12, 30, 33 first lose 12 (gap 2), then 33 (gap 3),
    // leaving 10 and 30. Of equal gaps, the lowest pair is taken.
    while (qualities.size() > limit && qualities.size() > 1) {
        std::size_t closest = 1;
        for (std::size_t i = 2; i < qualities.size(); ++i)
            if (qualities[i] - qualities[i - 1] < qualities[closest] - qualities[closest - 1])
                closest = i;
        qualities.erase(qualities.begin() + static_cast<std::ptrdiff_t>(closest));
    }
    return qualities;
}
} // namespace tg_map

void RenderPlan::forEach(
    const std::function<void(const sys::geometry::RectL&, const PlanCell&)>& visit) const {
    // The body runs before the first next(), so the map must hold at least one cell.
    Map::ConstRectPtr at = map_.begin();
    do
        visit(at.rect(), at.cell->value);
    while (at.next());
}

TGMap::TGMap(std::int32_t healFrames, std::unique_ptr<EmptyRenderPolicy> policy)
    : healFrames_(healFrames), policy_(std::move(policy)) {
    if (!policy_)
        throw std::invalid_argument("a render history needs an empty-render policy");
    map_.reset({0, 0, 0, 0}, {1, 0});
}

// All earlier history is dropped, and age 0 marks the whole frame as just damaged. The map is
// rounded up to whole tiles, while the true size is kept for qualityAreas().
void TGMap::resize(std::int32_t width, std::int32_t height, std::uint8_t quality) {
    frameWidth_ = width;
    frameHeight_ = height;
    map_.reset({0, 0, tg_map::roundUp(std::max(width, 0), grid_.tileWidth),
                tg_map::roundUp(std::max(height, 0), grid_.tileHeight)},
               {0, quality});
}

// Widens the rectangle outwards to whole tiles before painting, so a tile touched by a single
// pixel takes the new value entirely.
void TGMap::paintAligned(const sys::geometry::RectL& rect, const RenderHistory& value) {
    // The grid starts at 0: a part left of or above it has no tiles.
    sys::geometry::RectL r = rect;
    // Cutting off the negative part keeps the right edge in place: x -10 with width 30 becomes x 0
    // with width 20. It also keeps the divisions below from rounding a negative position towards
    // 0.
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    if (r.width <= 0 || r.height <= 0)
        return;
    const std::int32_t tw = grid_.tileWidth;
    const std::int32_t th = grid_.tileHeight;
    // With tiles 64 wide, x 70 and width 60 start at 64 and end at 64 + 64 * ((60 + 6 + 63) / 64)
    // = 192. The sums are in 64 bits because rounding outwards can exceed 32.
    const std::int64_t x0 = std::int64_t{tw} * (r.x / tw);
    const std::int64_t y0 = std::int64_t{th} * (r.y / th);
    const std::int64_t x1 =
        x0 + std::int64_t{tw} * ((std::int64_t{r.width} + r.x % tw + tw - 1) / tw);
    const std::int64_t y1 =
        y0 + std::int64_t{th} * ((std::int64_t{r.height} + r.y % th + th - 1) / th);
    // Clipping to the map brings the edges back into the 32-bit range that the casts below rely
    // on.
    const std::int64_t left = std::max<std::int64_t>(x0, map_.x());
    const std::int64_t top = std::max<std::int64_t>(y0, map_.y());
    const std::int64_t right = std::min<std::int64_t>(x1, std::int64_t{map_.x()} + map_.width());
    const std::int64_t bottom = std::min<std::int64_t>(y1, std::int64_t{map_.y()} + map_.height());
    if (right <= left || bottom <= top)
        return;
    map_.paintAt({static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                  static_cast<std::int32_t>(right - left), static_cast<std::int32_t>(bottom - top)},
                 value);
}

// Unlike paintAligned(), takes the rectangle as given, without widening it to tiles.
void TGMap::paint(const sys::geometry::RectL& rect, const RenderHistory& value) {
    map_.paintAt(rect, value);
}

void TGMap::forEachCell(const std::function<void(RenderHistory&)>& change) {
    Map::RectPtr at = map_.begin();
    do
        change(at.cell->value);
    while (at.next());
}

// Touches only cells at the first age of the healing pass. Cells that the empty-render policy
// lifts to 3 get this quality only if the policy was applied first.
void TGMap::setHealQuality(std::uint8_t quality) {
    forEachCell([quality](RenderHistory& cell) {
        if (cell.age == 3)
            cell.quality = quality;
    });
}

void TGMap::applyEmptyRenderPolicy() {
    forEachCell([this](RenderHistory& cell) { policy_->apply(cell); });
}

RenderPlan TGMap::derivePlan(bool hasHealingHandler) const {
    RenderPlan plan(grid_);
    derivePlan(hasHealingHandler, plan);
    return plan;
}

void TGMap::derivePlan(bool hasHealingHandler, RenderPlan& plan) const {
    plan.map().reset(map_.rect(), {});
    const std::int32_t n = healFrames_;
    // With a healing handler, only the first age of each pass is coded and the later ones are left
    // to healing. For healFrames 2, ages 0 and 3 are coded and 1 and 4 healed; without a handler
    // all four are coded. Age 2, and 5 upwards, keep the value from the reset.
    const std::int32_t d = hasHealingHandler ? 0 : n - 1;
    Map::ConstRectPtr at = map_.begin();
    do {
        const RenderHistory& cell = at.cell->value;
        const std::int32_t e = cell.age;
        const sys::geometry::RectL r = at.rect();
        if (tg_map::isCoded(e, d))
            plan.map().paintAt(r, {PlanCell::Code, cell.quality});
        else if ((d < e && e < n) || (d + 3 < e && e < n + 3))
            plan.map().paintAt(r, {PlanCell::Heal, 0});
    } while (at.next());
    plan.map().merge();
}

// Lowers qualities in the history itself until the cells to be coded use at most `limit` different
// ones; a limit of 0 changes nothing.
void TGMap::foldCodedQualities(std::size_t limit) {
    if (limit == 0)
        return;
    // Takes the wider range of ages, as for a plan without a healing handler.
    const std::int32_t lastNew = healFrames_ - 1;
    std::vector<std::uint8_t> coded;
    forEachCell([&](RenderHistory& cell) {
        if (tg_map::isCoded(cell.age, lastNew))
            coded.push_back(cell.quality);
    });
    // Sorting brings equal values together for unique() and gives foldedQualities() the ascending
    // order it needs.
    std::sort(coded.begin(), coded.end());
    coded.erase(std::unique(coded.begin(), coded.end()), coded.end());
    if (coded.size() <= limit)
        return;
    const std::vector<std::uint8_t> kept = tg_map::foldedQualities(coded, limit);
    forEachCell([&](RenderHistory& cell) {
        // Picks the highest kept quality that is not above the cell's own: with 10 and 30 kept, 33
        // becomes 30 and 12 becomes 10. The lowest quality is always kept, so there is an element
        // before the upper bound.
        if (tg_map::isCoded(cell.age, lastNew))
            cell.quality = *std::prev(std::upper_bound(kept.begin(), kept.end(), cell.quality));
    });
}

std::map<std::uint8_t, std::int32_t> TGMap::qualityAreas() const {
    std::map<std::uint8_t, std::int32_t> areas;
    Map::ConstRectPtr at = map_.begin();
    do {
        const sys::geometry::RectL r = at.rect();
        // Cells wholly in the padding beyond the true frame are left out, but a cell that is
        // partly inside counts with its full area.
        if (r.x + r.width > 0 && r.x < frameWidth_ && r.y + r.height > 0 && r.y < frameHeight_)
            areas[at.cell->value.quality] += r.width * r.height;
    } while (at.next());
    return areas;
}

// The source list starts empty; a source adapter fills it when the groups are encoded.
void addTileGroup(std::vector<TileGroup>& groups, const sys::geometry::RectL& rect,
                  const sys::geometry::RectL& rect2) {
    groups.push_back({rect, rect2, {}});
}

} // namespace vx::nazo::vx3::encoder
