/*
 * Converts rows of 4-byte pixels with red in the first byte to packed 565 and 323 planes, one
 * kernel call per row of the rectangle that pixelRect returns.
 */
#include "core/pixel/surface/SurfaceBgr.h"

#include "core/pixel/format/ColourKernels.h"

namespace vx::sys {

SurfaceBgr::SurfaceBgr(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform)
    : SimpleSurface<32>(buffer, transform) {}

void SurfaceBgr::read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                               std::uint8_t* plane323) const {
    const geometry::RectL p = pixelRect(rect);
    // Pixel x starts at byte 4x. The argument 1 is the number of bytes to skip after the three
    // colour bytes, and p.width, not the requested width, spaces the output rows.
    for (std::int32_t j = 0; j < p.height; ++j, plane565 += p.width, plane323 += p.width)
        pixel::bgrRowTo565And323(rowAddress(p.y + j) + std::ptrdiff_t{p.x} * 4, 1, plane565,
                                 plane323, p.width);
}

void SurfaceBgr::read565(const geometry::RectD& rect, std::uint16_t* plane) const {
    const geometry::RectL p = pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane += p.width)
        pixel::bgrRowTo565(rowAddress(p.y + j) + std::ptrdiff_t{p.x} * 4, 1, plane, p.width);
}

void SurfaceBgr::readXrgb(const geometry::RectD&, std::uint32_t*) const {
    throw "Not implemented";
}

} // namespace vx::sys
