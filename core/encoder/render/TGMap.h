#pragma once
// The render history of a head's frame on the renderer's tile grid, and the per-frame plan
// derived from it: which regions to code at which quality and which to hand to the healing
// handler. Used by the head's rendering thread only.

#include "core/encoder/TileGeometry.h"
#include "core/encoder/groups/TileGroup.h"
#include "core/encoder/render/RenderHistory.h"
#include "core/pixel/geometry/RectMap.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

struct RenderGrid {
    std::int32_t mode = 0;
    std::int32_t tileWidth = encoder::tileWidth;
    std::int32_t tileHeight = encoder::tileHeight;
};

struct PlanCell {
    enum Kind : std::int32_t { Nothing = 0, Code = 1, Heal = 2 };
    std::int32_t kind = Nothing;
    std::uint8_t quality = 0;
    friend bool operator==(const PlanCell&, const PlanCell&) = default;
};

// One region of equal decision per cell; valid until its map is changed.
class RenderPlan {
public:
    using Map = sys::RectMap<PlanCell>;

    explicit RenderPlan(const RenderGrid& grid) : grid_(&grid) {}
    Map& map() { return map_; }
    const Map& map() const { return map_; }
    const RenderGrid& grid() const { return *grid_; }

    // Every cell with its rectangle in frame coordinates, row by row, left to right.
    void
    forEach(const std::function<void(const sys::geometry::RectL&, const PlanCell&)>& visit) const;

private:
    Map map_;
    const RenderGrid* grid_;
};

class TGMap {
public:
    using Map = sys::RectMap<RenderHistory>;

    // Ages a cell by one rendered frame, up to healFrames + 3.
    struct NextFrame {
        std::int32_t healFrames;
        void operator()(RenderHistory& cell) const {
            if (cell.age != healFrames + 3)
                ++cell.age;
        }
    };

    TGMap(std::int32_t healFrames, std::unique_ptr<EmptyRenderPolicy> policy);

    void setGrid(const RenderGrid& grid) { grid_ = grid; }
    const RenderGrid& grid() const { return grid_; }
    std::int32_t healFrames() const { return healFrames_; }

    // The whole frame, rounded up to whole tiles of the grid, to be coded at `quality`.
    void resize(std::int32_t width, std::int32_t height, std::uint8_t quality);
    // The rectangle grown outward to the tile grid and clipped to the map.
    void paintAligned(const sys::geometry::RectL& rect, const RenderHistory& value);
    // A rectangle starting right of or below the map throws the text "This RectPtr cannot be
    // located on the given map".
    void paint(const sys::geometry::RectL& rect, const RenderHistory& value);
    void merge() { map_.merge(); }
    void forEachCell(const std::function<void(RenderHistory&)>& change);
    void nextFrame() { forEachCell(NextFrame{healFrames_}); }
    // Cells of age exactly 3 take the quality.
    void setHealQuality(std::uint8_t quality);
    void applyEmptyRenderPolicy();
    // Codes the regions the next plan without healing handler codes at no more than `limit`
    // distinct qualities (no limit when 0): qualities closest to each other are folded, each into
    // the lower one, so no region is coded finer than it was to be.
    void foldCodedQualities(std::size_t limit);

    RenderPlan derivePlan(bool hasHealingHandler) const;
    // The same into an existing plan, whose map nodes are reused.
    void derivePlan(bool hasHealingHandler, RenderPlan& plan) const;
    // The area of every cell that overlaps the frame, whole, by quality.
    std::map<std::uint8_t, std::int32_t> qualityAreas() const;

    const Map& map() const { return map_; }

private:
    Map map_;
    RenderGrid grid_;
    std::int32_t healFrames_;
    std::unique_ptr<EmptyRenderPolicy> policy_;
    std::int32_t frameWidth_ = 0;
    std::int32_t frameHeight_ = 0;
};

// Appends {rect, rect2, no sources}.
void addTileGroup(std::vector<TileGroup>& groups, const sys::geometry::RectL& rect,
                  const sys::geometry::RectL& rect2);

} // namespace vx::nazo::vx3::encoder
