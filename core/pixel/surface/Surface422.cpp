#include "core/pixel/surface/Surface422.h"

#include "core/pixel/format/ColourKernels.h"

namespace vx::sys {

// The row kernels take the first pixel's own luma byte and its column, which tells them whether
// the row starts on the second pixel of a pair.

Surface422::Surface422(const pixel::ConstFrameBuffer& buffer, const geometry::Transform& transform)
    : SimpleSurface<16>(buffer, transform) {}

void Surface422::read565And323(const geometry::RectD& rect, std::uint16_t* plane565,
                               std::uint8_t* plane323) const {
    const geometry::RectL p = pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane565 += p.width, plane323 += p.width)
        pixel::yuyvRowTo565And323(rowAddress(p.y + j) + std::ptrdiff_t{p.x} * 2, plane565, plane323,
                                  p.width, p.x);
}

void Surface422::read565(const geometry::RectD& rect, std::uint16_t* plane) const {
    const geometry::RectL p = pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane += p.width)
        pixel::yuyvRowTo565(rowAddress(p.y + j) + std::ptrdiff_t{p.x} * 2, plane, p.width, p.x);
}

void Surface422::readXrgb(const geometry::RectD& rect, std::uint32_t* plane) const {
    const geometry::RectL p = pixelRect(rect);
    for (std::int32_t j = 0; j < p.height; ++j, plane += p.width)
        pixel::yuyvRowToXrgb(rowAddress(p.y + j) + std::ptrdiff_t{p.x} * 2, plane, p.width, p.x);
}

} // namespace vx::sys
