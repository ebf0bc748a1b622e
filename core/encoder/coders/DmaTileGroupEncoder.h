#pragma once
// Sends changed areas without compression: a frame-sized surface in a DMA pixel format, brought
// up to date band by band and handed to the block writer 64 pixels at a time.

#include "core/encoder/blocks/DmaFormat.h"
#include "core/encoder/groups/TileGroupEncoder.h"
#include "core/pixel/format/FrameBuffer.h"
#include "core/sys/logger/Logged.h"

#include <vector>

namespace vx::nazo::vx3::encoder {

class BlockWriter;

class DmaTileGroupEncoder final : public TileGroupEncoder, public sys::Logger::Logged {
public:
    // The block writer is the head's and outlives the encoder.
    explicit DmaTileGroupEncoder(BlockWriter& writer);

    // Lays the surface out again in the new format; a number other than 0 to 3 throws
    // std::runtime_error "Unknown DMA format", keeping the surface, and makes fill a no-op
    // while it stays set.
    void setPacking(int format) override;
    // Kept bytes stay in place up to the new size; new bytes are 0.
    void setSize(std::int32_t width, std::int32_t height) override;
    void fill(const sys::geometry::RectL& rect, std::uint32_t colour) override;
    void selectChannel(int) override {}
    // A grid other than 64 x 16 is reported once and used as given. Raw rectangles are clipped to
    // the surface; pieces that lie wholly outside it are not sent.
    void encode(const std::vector<TileGroup>& groups, TileSize tile) override;
    bool isParallel() const override { return false; }

    const sys::pixel::FrameBuffer& surface() const { return surface_; }
    // The stored value of a colour in the format, in its bytes per pixel (little-endian).
    static std::uint32_t pixelValue(DmaFormat format, std::uint32_t colour);

private:
    void layOut();
    void encodeGroup(const TileGroup& group, TileSize tile);

    BlockWriter* writer_;
    DmaFormat format_ = 2;
    bool formatValid_ = true;
    bool otherGridReported_ = false;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> bytes_;
    sys::pixel::FrameBuffer surface_;
};

} // namespace vx::nazo::vx3::encoder
