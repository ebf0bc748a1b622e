/*
 * Keeps a frame-sized copy of the picture in the DMA pixel format and sends changed areas from it
 * as raw rectangles. setPacking and setSize both go through layOut, which sizes the bytes and
 * describes them in surface_; fill and encode then write into that surface. Encoding goes band by
 * band: the damaged parts of the sources are copied in first, and the band's pieces are then
 * handed to the block writer. Because the surface persists between calls, a piece can be sent
 * whole although only part of it changed.
 */
#include "core/encoder/coders/DmaTileGroupEncoder.h"

#include "core/encoder/TileGeometry.h"
#include "core/encoder/blocks/BlockWriter.h"
#include "core/pixel/copy/PixelCopyFactory.h"
#include "core/pixel/geometry/Rect.h"
#include "core/pixel/surface/Surface.h"

#include <algorithm>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

using sys::geometry::RectL;

// Widens 8 bits to 10 by repeating the top two bits at the bottom, so the full range is reached:
// 255 gives 1020 | 3 = 1023, and 0 stays 0.
std::uint32_t dmaTenBits(std::uint32_t k) {
    return (k << 2) | (k >> 6);
}

} // namespace

DmaTileGroupEncoder::DmaTileGroupEncoder(BlockWriter& writer)
    : Identity("DmaTileGroupEncoder", {}, nullptr), Logged("DmaTileGroupEncoder"),
      writer_(&writer) {
    layOut();
}

std::uint32_t DmaTileGroupEncoder::pixelValue(DmaFormat format, std::uint32_t colour) {
    const std::uint32_t r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    switch (format) {
    case 0:
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    case 1:
        return colour;
    case 2:
        return b | (g << 8) | (r << 16);
    case 3:
        return (dmaTenBits(r) << 20) | (dmaTenBits(g) << 10) | dmaTenBits(b);
    default:
        throw std::runtime_error("Unknown DMA format");
    }
}

void DmaTileGroupEncoder::layOut() {
    const std::int32_t bytesPerPixel = dmaBytesPerPixel(format_);
    // Growing may move the bytes, so the data pointer is set again after each resize. A surface
    // with no bytes gets a null pointer, which fill tests for.
    bytes_.resize(static_cast<std::size_t>(width_) * height_ * bytesPerPixel, 0);
    surface_.data = bytes_.empty() ? nullptr : bytes_.data();
    surface_.pitch = bytesPerPixel * width_;
    surface_.width = width_;
    surface_.height = height_;
    surface_.format = dmaFourCC(format_);
}

void DmaTileGroupEncoder::setPacking(int format) {
    format_ = format;
    // Cleared before layOut, so that if an unknown number makes it throw, the flag stays false and
    // fill and encodeGroup refuse to work with a format that does not match the surface.
    formatValid_ = false;
    layOut();
    formatValid_ = true;
}

void DmaTileGroupEncoder::setSize(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0)
        throw std::invalid_argument("negative frame size");
    width_ = width;
    height_ = height;
    // With an invalid format only the size is stored; the next valid setPacking lays the surface
    // out with it.
    if (formatValid_)
        layOut();
}

void DmaTileGroupEncoder::fill(const RectL& rect, std::uint32_t colour) {
    if (!formatValid_ || surface_.data == nullptr)
        return;
    const RectL clipped = sys::geometry::intersect(rect, {0, 0, surface_.width, surface_.height});
    if (clipped.width <= 0)
        return;
    const std::uint32_t value = pixelValue(format_, colour);
    const std::int32_t bytesPerPixel = dmaBytesPerPixel(format_);
    for (std::int32_t v = clipped.y; v < clipped.y + clipped.height; ++v) {
        std::uint8_t* out = surface_.data + static_cast<std::size_t>(v) * surface_.pitch +
                            static_cast<std::size_t>(clipped.x) * bytesPerPixel;
        // Lowest byte first, for as many bytes as the format has: red in format 0 is 0xF800 and is
        // stored as 00 F8.
        for (std::int32_t u = 0; u < clipped.width; ++u)
            for (std::int32_t i = 0; i < bytesPerPixel; ++i)
                *out++ = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void DmaTileGroupEncoder::encode(const std::vector<TileGroup>& groups, TileSize tile) {
    for (const TileGroup& group : groups)
        encodeGroup(group, tile);
}

void DmaTileGroupEncoder::encodeGroup(const TileGroup& group, TileSize tile) {
    if ((tile.width != tileWidth || tile.height != tileHeight) && !otherGridReported_) {
        // The half-resolution mode persists for as long as its sources do: said once.
        otherGridReported_ = true;
        VX_LOG(sys::Logger::Warn) << "uncompressed areas sent on a " << tile.width << " x "
                                  << tile.height << " grid, not the adapter's 64 x 16";
    }
    if (!formatValid_)
        throw std::runtime_error("Unknown DMA format");
    const std::int32_t bytesPerPixel = dmaBytesPerPixel(format_);
    // Four-byte pixels go out in bands of half height: on the 64 x 16 grid a piece is then 64 x 8
    // x 4 = 2048 bytes instead of 4096. A grid height of 1 would halve to 0 and never advance the
    // loop below, hence the check.
    const std::int32_t bandHeight = bytesPerPixel == 4 ? tile.height / 2 : tile.height;
    if (bandHeight < 1 || tile.width < 1)
        throw std::invalid_argument("tile grid step below 1");
    const RectL whole{0, 0, surface_.width, surface_.height};
    // One entry per source, null where there is no surface, so that the index in the band loop
    // stays in step with group.sources.
    std::vector<std::unique_ptr<sys::PixelCopyFunction>> copies;
    for (const TileGroupSource& source : group.sources)
        copies.push_back(source.source == nullptr
                             ? nullptr
                             : sys::createPixelCopyFunction(source.source->frameBuffer().format,
                                                            surface_.format, source.transform));
    for (std::int32_t y = group.rect.y; y < group.rect.y + group.rect.height; y += bandHeight) {
        const RectL band =
            sys::geometry::intersect({group.rect.x, y, group.rect.width, bandHeight}, whole);
        std::size_t index = 0;
        // All sources are copied before any piece of the band is sent, as the writer is given the
        // surface itself. Where sources overlap, the later one wins.
        for (const TileGroupSource& source : group.sources) {
            const auto& copy = copies[index++];
            if (copy == nullptr)
                continue;
            for (const RectL& damaged : source.rects) {
                const RectL part = sys::geometry::intersect(damaged, band);
                if (part.width > 0)
                    copy->copy(source.source->frameBuffer(), surface_, part);
            }
        }
        for (std::int32_t x = group.rect.x; x < group.rect.x + group.rect.width; x += tile.width) {
            // The raw rectangle never reaches outside the surface it is read from.
            const RectL piece = sys::geometry::intersect({x, y, tile.width, bandHeight}, whole);
            if (piece.width > 0)
                writer_->sendRawRect(piece, surface_);
        }
    }
}

} // namespace vx::nazo::vx3::encoder
