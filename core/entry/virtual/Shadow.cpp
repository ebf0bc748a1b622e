/*
 * Moves pixels from host buffers into shadows, with copyRegion doing the work: it clips a
 * rectangle to the frame and copies it row by row. Source and destination are addressed with the
 * same x and y, so both pointers must stand for the whole frame, not for the changed part alone. A
 * self-contained shadow copies in each of its copy methods, a zero-copy one only from the previous
 * frame's buffer.
 */
#include "core/entry/virtual/Shadow.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vx::tk::posixvxm {

void copyRegion(const sys::geometry::RectL& rect, const sys::geometry::RectL& frame,
                const std::uint8_t* source, std::int32_t sourcePitch, std::uint8_t* destination,
                std::int32_t destinationPitch, std::int32_t bytesPerPixel) {
    // 64-bit edges: a host rectangle near the 32-bit limits must not wrap into the frame.
    const std::int64_t x0 = std::max<std::int64_t>(rect.x, frame.x);
    const std::int64_t y0 = std::max<std::int64_t>(rect.y, frame.y);
    // With a frame of 100x100, a rectangle at x -10 of width 30 gives x0 = 0 and x1 = 20, so 80
    // bytes a row at 4 bytes per pixel.
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width,
                                                   std::int64_t{frame.x} + frame.width);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height,
                                                   std::int64_t{frame.y} + frame.height);
    if (x1 - x0 <= 0 || y1 - y0 <= 0 || bytesPerPixel <= 0 || source == nullptr ||
        destination == nullptr)
        return;
    const std::size_t bytes = static_cast<std::size_t>((x1 - x0) * bytesPerPixel);
    for (std::int64_t y = y0; y < y1; ++y) {
        // The 64-bit y keeps the row offset from overflowing and lets a negative pitch step
        // backwards from the top row. memcpy needs the two rows not to overlap.
        std::memcpy(destination + y * destinationPitch + x0 * bytesPerPixel,
                    source + y * sourcePitch + x0 * bytesPerPixel, bytes);
    }
}

// Negative sizes count as 0 and leave the block empty. The cast comes first so that the product is
// not formed in 32 bits.
SelfContainedShadow::SelfContainedShadow(std::int32_t width, std::int32_t height, bool topDown)
    : Shadow(std::max(width, 0), std::max(height, 0)),
      block_(static_cast<std::size_t>(std::max(width, 0)) * std::max(height, 0) * 4),
      topDown_(topDown) {}

bool SelfContainedShadow::copyRects(const ShadowRects& rects, const std::uint8_t* source,
                                    std::int32_t sourcePitch) {
    for (const sys::geometry::RectL& r : rects)
        copyFromBuffer(r, source, sourcePitch);
    return true;
}

void SelfContainedShadow::copyFromBuffer(const sys::geometry::RectL& r, const std::uint8_t* source,
                                         std::int32_t sourcePitch) {
    copyRegion(r, rect(), source, sourcePitch, block_.data(), rowBytes(), 4);
}

void SelfContainedShadow::copyFromPrevious(const sys::geometry::RectL& r,
                                           const std::uint8_t* source, std::int32_t sourcePitch) {
    copyFromBuffer(r, source, sourcePitch);
}

std::uint8_t* SelfContainedShadow::pixels() {
    if (block_.empty())
        return nullptr;
    if (topDown_)
        return block_.data();
    // For 3 rows of 40 bytes this is byte 80, and two steps of pitch -40 lead back to byte 0. The
    // empty check above guarantees at least one row.
    return block_.data() + static_cast<std::size_t>(rect().height - 1) * rowBytes();
}

std::int32_t SelfContainedShadow::pitch() const {
    return topDown_ ? rowBytes() : -rowBytes();
}

ZeroCopyShadow::ZeroCopyShadow(std::int32_t width, std::int32_t height, std::int32_t pitch,
                               std::uint8_t* topRow)
    : Shadow(std::max(width, 0), std::max(height, 0)), pitch_(pitch), topRow_(topRow) {}

bool ZeroCopyShadow::copyRects(const ShadowRects&, const std::uint8_t*, std::int32_t) {
    return true;
}

void ZeroCopyShadow::copyFromBuffer(const sys::geometry::RectL&, const std::uint8_t*,
                                    std::int32_t) {}

void ZeroCopyShadow::copyFromPrevious(const sys::geometry::RectL& r, const std::uint8_t* source,
                                      std::int32_t sourcePitch) {
    copyRegion(r, rect(), source, sourcePitch, topRow_, pitch_, bytesPerPixel());
}

std::int32_t ZeroCopyShadow::bytesPerPixel() const {
    if (rect().width <= 0)
        return 0;
    // Integer division drops padding smaller than one byte per pixel: 7936 / 1920 gives 4. A
    // result of 0 makes copyRegion copy nothing.
    return std::abs(pitch_) / rect().width;
}

} // namespace vx::tk::posixvxm
