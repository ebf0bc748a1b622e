/*
 * Translates a head's frame from free pixel rectangles into tile groups and hands them to the
 * inner encoder. The mode stored by setMode decides whether encode goes through encodeFull or
 * encodeHalf. Both build a new group list, leaving the caller's regions untouched, and derive each
 * source's transform from its surface instead of using the one that came with it. Fill regions are
 * stored so that a mode change can paint them again at the new scale.
 */
#include "core/encoder/groups/TileGroupMapper.h"

#include "core/encoder/TileGeometry.h"
#include "core/encoder/blocks/BlockWriter.h"
#include "core/pixel/geometry/PixelRounding.h"
#include "core/pixel/surface/Surface.h"
#include "core/sys/assert/Assert.h"

#include <cmath>

namespace vx::nazo::vx3::encoder {

namespace tile_group_mapper {
using sys::geometry::RectL;
using sys::geometry::Transform;

constexpr TileSize kFullGrid{tileWidth, tileHeight};
constexpr TileSize kHalfGrid{halvedTileWidth, halvedTileHeight};

// Adding step - 1 before the integer division rounds up: 1080 with step 16 gives 1095 / 16 = 68
// steps, so 1088, while 1920 with step 64 stays 1920.
std::int32_t roundUp(std::int32_t v, std::int32_t step) {
    return (v + step - 1) / step * step;
}

// The smallest run of whole grid cells that covers [x, x + w), for x >= 0.
void alignSpan(std::int32_t x, std::int32_t w, std::int32_t step, std::int32_t& outX,
               std::int32_t& outW) {
    // The width is counted from the cell's start, not from x: x = 70, w = 60 and step 64 start at
    // 64 and need (60 + 6 + 63) / 64 = 2 cells, so 64 to 192 covers 70 to 130.
    outX = step * (x / step);
    outW = step * ((w + x % step + step - 1) / step);
}

RectL alignRect(const RectL& r, TileSize grid) {
    RectL out;
    alignSpan(r.x, r.width, grid.width, out.x, out.width);
    alignSpan(r.y, r.height, grid.height, out.y, out.height);
    return out;
}
} // namespace tile_group_mapper

TileGroupMapper::TileGroupMapper(BlockWriter& blockWriter, std::unique_ptr<TileGroupEncoder> inner)
    : Identity("TileGroupMapper", {}, nullptr), Logged("TileGroupMapper"),
      blockWriter_(blockWriter), inner_(std::move(inner)) {}

TileGroupMapper::~TileGroupMapper() = default;

void TileGroupMapper::setPacking(int format) {
    blockWriter_.setPixelFormat(format);
    inner_->setPacking(format);
}

void TileGroupMapper::setSize(PixelSize size) {
    size_ = {tile_group_mapper::roundUp(size.width, tileWidth),
             tile_group_mapper::roundUp(size.height, tileHeight)};
    inner_->setSize(size_.width, size_.height);
    blockWriter_.setGeometry({8, 2}, {size_.width, size_.height});
}

void TileGroupMapper::setFillRegions(const std::vector<FillRegion>& regions) {
    fillRegions_ = regions;
    repaint();
}

void TileGroupMapper::setMode(int mode) {
    if (mode == 1 || mode == 2)
        VX_ASSERT_FAILED("mode != 1 && mode != 2");
    blockWriter_.setMode(mode);
    if (mode != mode_) {
        // Stored before the repaint, which reads it to choose the seams and the scale.
        mode_ = mode;
        repaint();
    }
}

void TileGroupMapper::selectChannel(int channel) {
    blockWriter_.selectChannel(channel);
    inner_->selectChannel(channel);
}

void TileGroupMapper::repaint() {
    // Painted ahead of the fill regions, so that a region crossing a seam covers it. At 1920 x
    // 1088 the strips span x 896 to 1024 and y 528 to 560.
    if (mode_ == kHalfResolution) {
        // The seams of the two half-resolution grids meet in the frame's middle.
        inner_->fill({size_.width / 2 - 64, 0, 128, size_.height}, 0);
        inner_->fill({0, size_.height / 2 - 16, size_.width, 32}, 0);
    }
    const double f = mode_ == 0 ? 1.0 : 0.5;
    for (const FillRegion& r : fillRegions_) {
        const std::int32_t left = sys::geometry::snapDown(r.x * f);
        const std::int32_t top = sys::geometry::snapDown(r.y * f);
        // The far edge is scaled and snapped on its own, and the width is the difference of the
        // snapped edges. The sum is formed in double because x + width could overflow 32 bits.
        const std::int32_t right = sys::geometry::snapUp((static_cast<double>(r.x) + r.width) * f);
        const std::int32_t bottom =
            sys::geometry::snapUp((static_cast<double>(r.y) + r.height) * f);
        inner_->fill({left, top, right - left, bottom - top}, r.value);
    }
}

void TileGroupMapper::encode(const std::vector<TileGroup>& regions) {
    if (mode_ == kHalfResolution)
        encodeHalf(regions);
    else
        encodeFull(regions);
}

void TileGroupMapper::encodeFull(const std::vector<TileGroup>& regions) {
    std::vector<TileGroup> groups;
    groups.reserve(regions.size());
    for (const TileGroup& region : regions) {
        TileGroup group;
        group.rect = tile_group_mapper::alignRect(region.rect, tile_group_mapper::kFullGrid);
        for (const TileGroupSource& source : region.sources) {
            if (source.source == nullptr) {
                VX_ASSERT_FAILED("source.source != nullptr");
                continue;
            }
            TileGroupSource copy = source;
            copy.transform = source.source->transform();
            group.sources.push_back(std::move(copy));
        }
        // Added even when no source was usable, so groups and regions match one to one and in
        // order. rect2 keeps its zeros.
        groups.push_back(std::move(group));
    }
    inner_->encode(groups, tile_group_mapper::kFullGrid);
}

void TileGroupMapper::encodeHalf(const std::vector<TileGroup>& regions) {
    using tile_group_mapper::Transform;
    const Transform halving = Transform::compose(
        Transform::compose(Transform::translation({0, 0}),
                           Transform::rotation(sys::geometry::Rotation::Rotate0)),
        Transform::scaling(0.5, 0.5));
    // The half-size views live until the encoder is done with this frame.
    std::vector<std::unique_ptr<sys::Surface>> views;
    std::vector<TileGroup> groups;
    groups.reserve(regions.size());
    for (const TileGroup& region : regions) {
        TileGroup group;
        for (const TileGroupSource& source : region.sources) {
            if (source.source == nullptr) {
                VX_ASSERT_FAILED("source.source != nullptr");
                continue;
            }
            std::unique_ptr<sys::Surface> view = source.source->transformed(halving);
            if (!view) {
                // Without a view the source cannot be read at half size; the region's tiles keep
                // whatever the other sources give them.
                VX_LOG(sys::Logger::Error) << "no half-size view of a source; it is left out";
                continue;
            }
            TileGroupSource copy = source;
            for (sys::geometry::RectL& r : copy.rects)
                r = {r.x / 2, r.y / 2, r.width / 2, r.height / 2};
            const Transform::Decomposition parts = Transform::decompose(source.source->transform());
            // The view's pixels are already half size, so the scale here is 1 and just the offset
            // is halved: a translation of 200 becomes 100, with the orientation kept.
            copy.transform = Transform::compose(
                Transform::compose(Transform::translation({parts.tx / 2, parts.ty / 2}),
                                   Transform::rotation(parts.orientation)),
                Transform::scaling(1, 1));
            // Moving the owner into views does not move the surface itself, so this raw pointer
            // stays valid until the function returns.
            copy.source = view.get();
            views.push_back(std::move(view));
            group.sources.push_back(std::move(copy));
        }
        const sys::geometry::RectL half{region.rect.x / 2, region.rect.y / 2, region.rect.width / 2,
                                        region.rect.height / 2};
        // Halving comes before aligning because the 63 x 15 grid lies in half-size coordinates: x
        // = 140 with width 100 becomes 70 and 50, then one cell from 63 to 126.
        group.rect = tile_group_mapper::alignRect(half, tile_group_mapper::kHalfGrid);
        groups.push_back(std::move(group));
    }
    inner_->encode(groups, tile_group_mapper::kHalfGrid);
}

} // namespace vx::nazo::vx3::encoder
