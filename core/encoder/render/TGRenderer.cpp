/*
 * Turns damage into coded regions through three pieces of shared state: history_ holds age and
 * quality per area, planned_ caches the plan derived from it, and table_ tells the adapters which
 * source covers what. addDamage paints the history and the source map; render then plans, encodes
 * and ages the history. A call to plannedQualityAreas between the two leaves a plan that render
 * can reuse, so code that changes history_ has to clear plannedValid_. configure comes first,
 * since it gives both maps their size.
 */
#include "core/encoder/render/TGRenderer.h"

#include "core/encoder/TileGeometry.h"
#include "core/encoder/blocks/TileSplitter.h"
#include "core/encoder/profile/Profile.h"
#include "core/pixel/geometry/Geometry.h"
#include "core/sys/assert/Assert.h"

#include <stdexcept>
#include <vector>

namespace vx::nazo::vx3::encoder {

using sys::geometry::RectL;

namespace tg_renderer {

constexpr RenderGrid kFullGrid{0, tileWidth, tileHeight};
constexpr RenderGrid kHalfGrid{halfResolutionMode, halfResolutionTileWidth,
                               halfResolutionTileHeight};

bool isStrong(const sys::DamageCell& cell) {
    return cell.kind == sys::DamageCell::Damaged ||
           (cell.kind == sys::DamageCell::Moved && (cell.dx != 0 || cell.dy != 0));
}

bool isWholeCellOf(const sys::DamageMap& map, std::int32_t kind) {
    const auto* row = map.firstRow();
    const auto* cell = row->firstCell;
    return row->next == nullptr && cell->next == nullptr && cell->width == map.width() &&
           row->height == map.height() && cell->value.kind == kind;
}

bool hasStrongDamage(const sys::DamageMap& map) {
    auto at = map.begin();
    do
        if (isStrong(at.cell->value))
            return true;
    while (at.next());
    return false;
}

} // namespace tg_renderer

// planned_ keeps a pointer to the grid inside history_, so history_ is declared ahead of it and
// later setGrid calls show through the plan.
TGRenderer::TGRenderer(std::shared_ptr<Profile> profile, const SelectorBuilder& buildSelector,
                       std::unique_ptr<TileSplitter> healing, std::int32_t healFrames,
                       std::unique_ptr<EmptyRenderPolicy> policy)
    : Identity("TGRenderer", {}, nullptr), Logged("TGRenderer"), healing_(std::move(healing)),
      profile_(std::move(profile)), history_(healFrames, std::move(policy)),
      planned_(history_.grid()), pendingGrid_(tg_renderer::kFullGrid) {
    if (!profile_)
        throw std::invalid_argument("a tile-group renderer needs the head's profile");
    table_.sourceMap.reset({0, 0, 0, 0}, SourceTable::kNoSource);
    table_.singleSourceMap.reset({0, 0, 0, 0}, SourceTable::kNoSource);
    selector_ = buildSelector(table_, [this] { reset(switchQuality_); });
    if (!selector_)
        throw std::invalid_argument("a tile-group renderer needs an encoder selector");
}

TGRenderer::~TGRenderer() = default;

void TGRenderer::configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                           const FillParameters& fill) {
    contentRect_ = contentRect;
    frameSize_ = frameSize;
    selector_->configure(contentRect, frameSize, fill);
    table_.sourceMap.reset({0, 0, frameSize.width, frameSize.height}, SourceTable::kNoSource);
    history_.resize(frameSize.width, frameSize.height, 0);
    plannedValid_ = false;
    lastCoded_.clear();
    paintLayout();
}

void TGRenderer::setTransform(const sys::geometry::RectL& first, const sys::geometry::RectL& second,
                              std::int32_t orientation) {
    const auto toDouble = [](const sys::geometry::RectL& r) {
        return sys::geometry::RectD{double(r.x), double(r.y), double(r.width), double(r.height)};
    };
    transform_ = sys::geometry::Transform::fitRect(
        toDouble(first), toDouble(second), static_cast<sys::geometry::Rotation>(orientation));
}

// Only stores the layout. It reaches sourceMap when paintLayout or paintLayoutWithin next runs, in
// configure, addDamage, render or reset.
void TGRenderer::setSourceLayout(const SourceLayout& layout) {
    table_.singleSourceMap = layout.map;
    table_.layoutX = layout.x;
    table_.layoutY = layout.y;
    table_.layoutSize = layout.size;
}

// The view is made with the transform stored at this moment, so setTransform has to come first. A
// different grid only waits in pendingGrid_ until addDamage applies it.
void TGRenderer::setSource(std::uint8_t index, const sys::Surface* source) {
    if (index >= table_.sources.size()) {
        VX_ASSERT_FAILED("index < 255");
        return;
    }
    std::unique_ptr<sys::Surface> view;
    if (source != nullptr) {
        view = source->transformed(transform_);
        if (!view)
            VX_LOG(sys::Logger::Error)
                << "source " << int{index} << " cannot be read through the head's transform; "
                << "its slot stays empty";
    }
    table_.sources[index] = std::move(view);
    const bool half = allSourcesHalfResolution(table_, pendingGrid_.mode == halfResolutionMode);
    const RenderGrid next = half ? tg_renderer::kHalfGrid : tg_renderer::kFullGrid;
    if (next.mode != pendingGrid_.mode)
        pending_ = true;
    pendingGrid_ = next;
}

// The pending-grid case is tested before the single-cell case because a fully damaged map meets
// both, and otherwise such a frame would keep the old grid.
void TGRenderer::addDamage(const sys::DamageMap& damage, std::uint8_t healQuality,
                           std::uint8_t frameQuality) {
    using namespace tg_renderer;
    plannedValid_ = false;
    if (isWholeCellOf(damage, sys::DamageCell::Clean)) {
        history_.applyEmptyRenderPolicy();
    } else if (pending_ && hasStrongDamage(damage)) {
        // The grid changes only with a frame that is coded whole anyway.
        history_.setGrid(pendingGrid_);
        pending_ = false;
        selector_->setMode(pendingGrid_.mode);
        reset(frameQuality);
    } else if (damage.isSingleDamagedCell()) {
        reset(frameQuality);
    } else {
        auto at = damage.begin();
        do {
            const sys::DamageCell& cell = at.cell->value;
            if (cell.kind == sys::DamageCell::Clean)
                continue;
            const RectL rect = at.rect();
            const bool strong = isStrong(cell);
            // A strong cell starts at age 0 and reaches age 3, where setHealQuality applies, after
            // three renders; a weak one starts at 1 and gets there after two.
            history_.paintAligned(sys::geometry::transformRect(transform_, rect),
                                  {strong ? 0 : 1, frameQuality});
            if (strong)
                paintLayoutWithin(rect);
        } while (at.next());
    }
    history_.setHealQuality(healQuality);
    // A change of source adapter has the whole frame coded again: decided now, the frame's
    // qualities are known before they are committed to the adapter's table slots.
    switchQuality_ = frameQuality;
    // current() can run the hook, which resets the history at switchQuality_, so the assignment
    // precedes it. Folding follows, because a reset would overwrite folded qualities; it also has
    // to see the heal quality set above.
    selector_->current();
    history_.foldCodedQualities(qualitySlots_);
}

void TGRenderer::render() {
    // The adapter is fetched before the plan is derived because current() may reset the history.
    SourceAdapter& adapter = selector_->current();
    history_.merge();
    // A cached plan was derived without healing, so it serves only when there is no handler.
    // Clearing the flag first keeps a healing plan, or one left half-built by an exception, from
    // being reported by plannedQualityAreas.
    if (healing_ || !plannedValid_) {
        plannedValid_ = false;
        history_.derivePlan(healing_ != nullptr, planned_);
    }
    // The plan is the history's until the history ages below.
    const RenderPlan& plan = planned_;
    const RenderGrid& grid = history_.grid();
    const bool halfGrid = grid.tileWidth == tg_renderer::kHalfGrid.tileWidth &&
                          grid.tileHeight == tg_renderer::kHalfGrid.tileHeight;
    std::map<std::uint8_t, std::vector<TileGroup>> groups;
    std::vector<RectL> coded;
    plan.forEach([&](const RectL& rect, const PlanCell& cell) {
        if (cell.kind == PlanCell::Heal && healing_)
            healing_->split(rect.x, rect.y, rect.width, rect.height);
        else if (cell.kind == PlanCell::Code) {
            coded.push_back(rect);
            // On the half grid the second rectangle is 2 wider and 2 higher: a 32 by 32 region
            // gets 34 by 34.
            addTileGroup(groups[cell.quality], rect,
                         halfGrid ? RectL{rect.x, rect.y, rect.width + 2, rect.height + 2} : rect);
        }
    });
    // encode takes no quality, so the profile must be switched first. Regions at 40, 20 and 40
    // give two calls, first one region at 20, then two at 40.
    for (auto& [quality, list] : groups) {
        profile_->select(quality);
        adapter.encode(list);
    }
    history_.nextFrame();
    plannedValid_ = false;
    lastCoded_ = std::move(coded);
    // The regions coded again in the next frames read the layout as it stands then; the
    // sources that damage painted over it are forgotten.
    table_.sourceMap.reset(table_.sourceMap.rect(), SourceTable::kNoSource);
    paintLayout();
}

// Age 0 makes the regions count as freshly damaged. reset and configure empty lastCoded_, so no
// rectangle from an earlier frame size reaches paint, and a second call without a render between
// changes nothing.
void TGRenderer::redoLastFrame(std::uint8_t quality) {
    for (const RectL& rect : lastCoded_)
        history_.paint(rect, {0, quality});
    plannedValid_ = false;
    lastCoded_.clear();
}

std::map<std::uint8_t, std::int32_t> TGRenderer::displayedQualityAreas() const {
    return history_.qualityAreas();
}

std::map<std::uint8_t, std::int32_t> TGRenderer::plannedQualityAreas() const {
    std::map<std::uint8_t, std::int32_t> areas;
    plannedWithoutHealing().forEach([&areas](const RectL& rect, const PlanCell& cell) {
        if (cell.kind == PlanCell::Code)
            areas[cell.quality] += rect.width * rect.height;
    });
    return areas;
}

void TGRenderer::selectChannel(int channel) {
    selector_->selectChannel(channel);
}

// plannedValid_ is set after derivePlan returns, so a plan whose derivation threw is built again.
const RenderPlan& TGRenderer::plannedWithoutHealing() const {
    if (!plannedValid_) {
        history_.derivePlan(false, planned_);
        plannedValid_ = true;
    }
    return planned_;
}

void TGRenderer::reset(std::uint8_t quality) {
    plannedValid_ = false;
    lastCoded_.clear();
    history_.resize(frameSize_.width, frameSize_.height, quality);
    paintLayout();
}

// Clipping comes after the transform because contentRect_ is in frame coordinates.
void TGRenderer::paintLayout() {
    auto at = table_.singleSourceMap.begin();
    do {
        const RectL placed = sys::geometry::transformRect(
            transform_, sys::geometry::shifted(at.rect(), table_.layoutX, table_.layoutY));
        const RectL visible = sys::geometry::intersect(placed, contentRect_);
        if (!sys::geometry::isEmpty(visible))
            table_.sourceMap.paint(visible, at.cell->value);
    } while (at.next());
}

// Damage is in coordinates before the transform, so the cut is made there. A layout cell {0, 0,
// 100, 100} shifted by (10, 20) and damage {0, 0, 50, 50} leave {10, 20, 40, 30} to transform and
// paint.
void TGRenderer::paintLayoutWithin(const RectL& damage) {
    auto at = table_.singleSourceMap.begin();
    do {
        const RectL part = sys::geometry::intersect(
            sys::geometry::shifted(at.rect(), table_.layoutX, table_.layoutY), damage);
        if (sys::geometry::isEmpty(part))
            continue;
        table_.sourceMap.paint(sys::geometry::transformRect(transform_, part), at.cell->value);
    } while (at.next());
}

} // namespace vx::nazo::vx3::encoder
