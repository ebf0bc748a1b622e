/*
 * Reads planar 4:2:0 pixels by pairing a luma row with the chroma row that covers it and handing
 * the three pointers to a row kernel. The read methods share one pattern: pixelRect turns the
 * request into whole pixels, and the output advances by that width, so the planes stay packed.
 */
#include "core/pixel/surface/Surface420.h"

#include "core/pixel/format/ColourKernels.h"
#include "core/pixel/format/YuvPixelTypes.h"

namespace vx::sys {

namespace {
using Layout = pixel::PixType420<pixel::PixTypeYuv420Base>;
} // namespace

// Notes which chroma plane comes first, because setBuffer recomputes both offsets from a layout
// that names them just first and second.
Surface420::Surface420(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform,
                       std::ptrdiff_t uOffset, std::ptrdiff_t vOffset)
    : BaseSurface(buffer, transform), uOffset_(uOffset), vOffset_(vOffset),
      uPlaneFirst_(uOffset <= vOffset) {}

void Surface420::setBuffer(const std::uint8_t* newData, std::int32_t newPitch) {
    // The base takes the new pitch first, since both offsets below are computed from
    // frameBuffer().
    BaseSurface::setBuffer(newData, newPitch);
    const std::ptrdiff_t first = Layout::firstChromaOffset(frameBuffer());
    const std::ptrdiff_t second = Layout::secondChromaOffset(frameBuffer());
    uOffset_ = uPlaneFirst_ ? first : second;
    vOffset_ = uPlaneFirst_ ? second : first;
}

Surface420::RowPointers Surface420::rowPointers(std::int32_t x, std::int32_t y) const {
    // Luma column 5 of row 3 takes chroma row 1, column 2. Columns 4 and 5 share that sample, so
    // the kernels also receive p.x to know where a pair begins.
    const std::ptrdiff_t chroma =
        std::ptrdiff_t{y / 2} * Layout::chromaPitch(pitch) + std::ptrdiff_t{x / 2};
    return {rowAddress(y) + x, data + uOffset_ + chroma, data + vOffset_ + chroma};
}

void Surface420::read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                               std::uint8_t* plane323) const {
    const geometry::RectL p = pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane565 += p.width, plane323 += p.width) {
        const RowPointers r = rowPointers(p.x, p.y + j);
        pixel::yuv420RowTo565And323(r.luma, r.u, r.v, plane565, plane323, p.width, p.x);
    }
}

void Surface420::read565(const geometry::RectD& rect, std::uint16_t* plane) const {
    const geometry::RectL p = pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane += p.width) {
        const RowPointers r = rowPointers(p.x, p.y + j);
        pixel::yuv420RowTo565(r.luma, r.u, r.v, plane, p.width, p.x);
    }
}

void Surface420::readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const {
    const geometry::RectL p = pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane += p.width) {
        const RowPointers r = rowPointers(p.x, p.y + j);
        pixel::yuv420RowToXrgb(r.luma, r.u, r.v, plane, p.width, p.x);
    }
}

} // namespace vx::sys
