#pragma once
// The uncompressed pixel layouts in which the adapter's memory receives pixels.

#include "core/pixel/format/FourCC.h"

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// 0 "NM16" (2 bytes per pixel), 1 "NM32" (4), 2 "NM24" (3), 3 "NM30" (4).
using DmaFormat = std::int32_t;

// std::runtime_error "Unknown DMA format" for a number other than 0 to 3.
std::int32_t dmaBytesPerPixel(DmaFormat format);
sys::FourCC dmaFourCC(DmaFormat format);
// std::runtime_error "Unknown fourCC" for any other code.
DmaFormat dmaFormatFromFourCC(sys::FourCC fourcc);

// A row's bytes: the width raised to a multiple of 64 pixels, raised to a multiple of
// `alignment` when that is not 0 (a minimum that is not such a multiple is reported as an
// assertion failure), and at least `minimum`.
std::int32_t dmaStride(std::int32_t width, DmaFormat format, std::int32_t alignment,
                       std::int32_t minimum);

} // namespace vx::nazo::vx3::encoder
