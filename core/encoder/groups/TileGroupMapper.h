#pragma once
// Aligns a frame's changed regions to the tile grid for the head's tile-group encoder, keeps the
// head's fill regions painted, and in mode 3 codes the frame at half resolution on the 63 x 15
// grid. Every setting also goes to the head's block writer.

#include "core/encoder/groups/TileGroupEncoder.h"
#include "core/encoder/groups/TileGroupSink.h"
#include "core/sys/logger/Logged.h"

#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder {

class BlockWriter;

class TileGroupMapper final : public TileGroupSink, public sys::Logger::Logged {
public:
    static constexpr int kHalfResolution = 3;

    // The block writer is not owned and outlives the mapper.
    TileGroupMapper(BlockWriter& blockWriter, std::unique_ptr<TileGroupEncoder> inner);
    ~TileGroupMapper() override;

    void setPacking(int format) override;
    // The size is rounded up to whole 64 x 16 tiles.
    void setSize(PixelSize size) override;
    void setFillRegions(const std::vector<FillRegion>& regions) override;
    // Modes 1 and 2 are reported as broken contracts and then taken as they are.
    void setMode(int mode) override;
    void encode(const std::vector<TileGroup>& regions) override;
    void selectChannel(int channel) override;

    PixelSize size() const { return size_; }
    int mode() const { return mode_; }

private:
    void repaint();
    void encodeFull(const std::vector<TileGroup>& regions);
    void encodeHalf(const std::vector<TileGroup>& regions);

    BlockWriter& blockWriter_;
    std::unique_ptr<TileGroupEncoder> inner_;
    int mode_ = 0;
    PixelSize size_;
    std::vector<FillRegion> fillRegions_;
};

} // namespace vx::nazo::vx3::encoder
