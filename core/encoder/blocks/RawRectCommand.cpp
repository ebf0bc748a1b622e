/*
 * Writes a rectangle as a nine-byte header followed by tightly packed rows, copied directly into
 * the block. setSource() must run first, since it fixes the format and keeps a pointer to the
 * source.
 */
#include "core/encoder/blocks/RawRectCommand.h"

#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/blocks/DmaFormat.h"
#include "core/pixel/copy/PixelCopyFactory.h"

namespace vx::nazo::vx3::encoder {

void RawRectCommand::setSource(const sys::pixel::ConstFrameBuffer& source,
                               const sys::geometry::RectL& rect) {
    format_ = dmaFormatFromFourCC(source.format);
    source_ = &source;
    rect_ = rect;
    dirty = true;
}

void RawRectCommand::putOpcode() {
    sink().putU8(0x03);
}

bool RawRectCommand::putBody() {
    BlockSink& out = sink();
    if (source_ == nullptr || rect_.width < 0 || rect_.height < 0)
        return false;
    out.putU8(static_cast<std::uint8_t>(format_));
    out.putU16(static_cast<std::uint16_t>(rect_.x));
    out.putU16(static_cast<std::uint16_t>(rect_.y));
    out.putU16(static_cast<std::uint16_t>(rect_.width));
    out.putU16(static_cast<std::uint16_t>(rect_.height));
    // Sized in 64 bits so large rectangles can't overflow: 100 by 50 pixels at 4 bytes give rows
    // of 400 and 20000 in all.
    const std::int64_t rowBytes = std::int64_t{rect_.width} * dmaBytesPerPixel(format_);
    const std::int64_t bytes = rowBytes * rect_.height;
    // The header is already written, so room() is what remains for pixels.
    if (bytes > static_cast<std::int64_t>(out.room()))
        return false;
    // An empty rectangle is still a valid block, made of the header alone.
    if (bytes == 0)
        return true;
    const sys::FourCC target = dmaFourCC(format_);
    const auto copy =
        sys::createPixelCopyFunction(source_->format, target, sys::geometry::Transform::identity());
    sys::pixel::FrameBuffer destination{out.position(), static_cast<std::int32_t>(rowBytes),
                                        rect_.width, rect_.height, target};
    copy->copy(*source_, destination, {0, 0, rect_.width, rect_.height},
               sys::CopyOrigin{rect_.x, rect_.y});
    // The copy wrote through the raw pointer, so the sink has to be moved past those bytes.
    out.skip(static_cast<std::size_t>(bytes));
    return true;
}

} // namespace vx::nazo::vx3::encoder
