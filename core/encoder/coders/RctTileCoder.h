#pragma once
// Keeps a copy of the frame in the planar colour-transformed form, brings it up to date where
// the frame changed, and codes tiles from it plane by plane.

#include "core/encoder/coders/Pool.h"
#include "core/encoder/groups/TileGroupEncoder.h"
#include "core/encoder/quantisers/Quantiser.h"
#include "core/encoder/stats/StatsGatherer.h"
#include "core/encoder/transform/PlaneTransform.h"
#include "core/pixel/format/FrameBuffer.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class Profile;

using PlaneTransformFactory = std::function<PlaneTransform(ThirdPassReduction)>;

class RctTileCoder final : public RowTileGroupEncoder {
public:
    // The plane kernel is made here, reduced when the profile asks for it; an empty factory
    // throws std::bad_function_call.
    RctTileCoder(std::shared_ptr<Profile> profile, std::unique_ptr<TileSink> encoder,
                 const PlaneTransformFactory& kernels,
                 std::unique_ptr<encoderstats::StatsGatherer> gatherer);
    ~RctTileCoder() override;

    void setPacking(int) override {}
    // A new size reallocates and clears the planar frame to black; the current size keeps it.
    void setSize(std::int32_t width, std::int32_t height) override;
    void fill(const sys::geometry::RectL& rect, std::uint32_t colour) override;
    void selectChannel(int channel) override;
    void encode(const std::vector<TileGroup>& groups, TileSize tile) override;
    bool isParallel() const override { return false; }
    // Converts the damaged rectangles of the row's bands into the planar frame, then codes the
    // row's tiles. Rows coded side by side must not overlap: each band writes the 16 frame rows
    // from its top. Tiles that do not lie wholly in the planar frame are reported and skipped.
    void encodeRow(const TileGroup& row, TileSize tile, TileSink& encoder,
                   encoderstats::StatsGatherer& gatherer) override;

    // The planar frame: plane k of sample (u, v) at plane(k)[v * width + u].
    const std::int16_t* plane(int k) const;
    const sys::pixel::FrameBuffer& planarFrame() const { return frame_; }

private:
    struct Converter;
    Converter makeConverter(const TileGroupSource& source) const;
    // Converts the part (frame coordinates) of a scaled source at the source's resolution into a
    // buffer of the pool, then samples it onto the planar frame, nearest neighbour.
    void convertScaled(const Converter& converter, const sys::geometry::RectL& damaged);
    void codeTile(std::int32_t x, std::int32_t y, const QuantiserSet& quantisers,
                  TileSink& encoder) const;

    std::shared_ptr<Profile> profile_;
    std::unique_ptr<TileSink> encoder_;
    struct FreeSamples {
        void operator()(std::int16_t* samples) const { std::free(samples); }
    };
    std::unique_ptr<std::int16_t[], FreeSamples> samples_;
    std::size_t sampleCount_ = 0;
    sys::pixel::FrameBuffer frame_;
    PlaneTransform kernel_;
    // Shared by the rows that the parallel encoder codes at once.
    Pool pool_;
    std::unique_ptr<encoderstats::StatsGatherer> gatherer_;
};

} // namespace vx::nazo::vx3::encoder
