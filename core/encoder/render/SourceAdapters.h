#pragma once
// Between the tile-group renderer and its mapper: gives every tile group the sources it takes
// its pixels from, passes the frame geometry on and turns the parts of the frame without content
// (bars, a border) into fill regions. Used by the head's rendering thread only.

#include "core/encoder/groups/TileGroupMapper.h"
#include "core/pixel/geometry/RectMap.h"
#include "core/pixel/surface/Surface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

// The renderer's sources and which of them covers each part of the frame (255: none).
struct SourceTable {
    static constexpr std::uint8_t kNoSource = 255;
    std::array<std::unique_ptr<sys::Surface>, 255> sources;
    sys::RectMap<std::uint8_t> sourceMap;
    // For a frame of one source: one cell naming it.
    sys::RectMap<std::uint8_t> singleSourceMap;
    // Where the source layout lies before the frame's transform.
    std::int32_t layoutX = 0;
    std::int32_t layoutY = 0;
    PixelSize layoutSize;
};

struct FillParameters {
    std::int32_t barValue = 0;
    std::int32_t sideBarWidth = 0;
    std::int32_t topBarHeight = 0;
    std::int32_t borderX = 0;
    std::int32_t borderY = 0;
    std::int32_t borderWidth = 0;
    std::int32_t borderHeight = 0;
    std::int32_t borderThickness = 0;
    std::int32_t borderValue = 0;
};

// The bands around the content, the bars and the border, in that order; empty ones left out.
std::vector<FillRegion> computeFillRegions(const sys::geometry::RectL& contentRect,
                                           PixelSize frameSize, const FillParameters& p);

// Both scale factors of the source's transform are 2.
bool isHalfResolution(const sys::Surface& source);
// True when there is a source (or `seed`, so that no source keeps the mode) and every source is
// drawn at twice its size.
bool allSourcesHalfResolution(const SourceTable& table, bool seed);

class SourceAdapter {
public:
    virtual ~SourceAdapter() = default;
    virtual void configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                           const FillParameters& fill) = 0;
    // Replaces the source list of every group, then codes them.
    virtual void encode(std::vector<TileGroup>& groups) = 0;
    virtual void setMode(int mode) = 0;
    virtual void selectChannel(int channel) = 0;
};

class SourceAdapterBase : public SourceAdapter {
public:
    // The table is not owned and outlives the adapter.
    SourceAdapterBase(const SourceTable& table, std::unique_ptr<TileGroupSink> mapper);
    void configure(const sys::geometry::RectL& contentRect, PixelSize frameSize,
                   const FillParameters& fill) override;
    void encode(std::vector<TileGroup>& groups) override;
    void setMode(int mode) override;
    void selectChannel(int channel) override;

protected:
    virtual void assignSources(TileGroup& group) const = 0;
    const SourceTable& table_;

private:
    std::unique_ptr<TileGroupSink> mapper_;
};

// Every group is read from the one source the single-source map names.
class SingleSourceAdapter final : public SourceAdapterBase {
public:
    using SourceAdapterBase::SourceAdapterBase;

private:
    void assignSources(TileGroup& group) const override;
};

// Every group is read from the sources the source map shows over its area, in ascending index.
class MultiSourceAdapter final : public SourceAdapterBase {
public:
    using SourceAdapterBase::SourceAdapterBase;

private:
    void assignSources(TileGroup& group) const override;
};

} // namespace vx::nazo::vx3::encoder
