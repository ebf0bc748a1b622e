#pragma once
// Codes tile groups straight from a source of 32-bit pixels: blocks wholly inside the source are
// transformed in place, border blocks from a small buffer padded with the fill colour.

#include "core/encoder/groups/TileGroupEncoder.h"
#include "core/encoder/stats/StatsGatherer.h"
#include "core/encoder/transform/TileToSkipTransformer.h"

#include <functional>
#include <memory>

namespace vx::nazo::vx3::encoder {

class Profile;

// (FourCC, row stride OR four times the first column) -> the RGB kernel for that source.
using RgbKernelChooser = std::function<TileToSkipTransformer(std::uint32_t, std::int32_t)>;

class RgbTileCoder final : public RowTileGroupEncoder {
public:
    RgbTileCoder(std::shared_ptr<Profile> profile, std::unique_ptr<TileSink> encoder,
                 RgbKernelChooser chooser, std::unique_ptr<encoderstats::StatsGatherer> gatherer);
    ~RgbTileCoder() override;

    // std::runtime_error "Packing not supported" for anything but 2.
    void setPacking(int format) override;
    void setSize(std::int32_t, std::int32_t) override {}
    // Sets the colour of the pixels outside the source; an empty rectangle changes nothing.
    void fill(const sys::geometry::RectL& rect, std::uint32_t colour) override;
    void selectChannel(int channel) override;
    void encode(const std::vector<TileGroup>& groups, TileSize tile) override;
    bool isParallel() const override { return false; }
    // Uses the group's first source only; a group without a source codes nothing. Reads the
    // coder's members only, so rows may be coded side by side with separate sinks.
    void encodeRow(const TileGroup& row, TileSize tile, TileSink& encoder,
                   encoderstats::StatsGatherer& gatherer) override;

private:
    std::shared_ptr<Profile> profile_;
    std::unique_ptr<TileSink> encoder_;
    RgbKernelChooser chooser_;
    std::uint32_t fillColour_ = 0;
    std::unique_ptr<encoderstats::StatsGatherer> gatherer_;
};

} // namespace vx::nazo::vx3::encoder
