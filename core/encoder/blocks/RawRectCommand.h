#pragma once
// Opcode 0x03: a rectangle of uncompressed pixels in one of the DMA formats.

#include "core/encoder/blocks/BlockCommand.h"
#include "core/pixel/format/FrameBuffer.h"
#include "core/pixel/geometry/Rect.h"

namespace vx::nazo::vx3::encoder {

// Body: the DMA format, x, y, width, height (16-bit), then the rows top to bottom without
// padding. The pixels are converted straight into the block.
class RawRectCommand final : public BlockCommand {
public:
    // The source (not owned) must stay valid while the command is written; its FourCC must be a
    // DMA format's, else std::runtime_error "Unknown fourCC" (thrown here, before any block).
    void setSource(const sys::pixel::ConstFrameBuffer& source, const sys::geometry::RectL& rect);

protected:
    void putOpcode() override;
    // False, the block abandoned, when the pixels do not fit the block's room.
    bool putBody() override;

private:
    const sys::pixel::ConstFrameBuffer* source_ = nullptr;
    sys::geometry::RectL rect_;
    std::int32_t format_ = 0;
};

} // namespace vx::nazo::vx3::encoder
