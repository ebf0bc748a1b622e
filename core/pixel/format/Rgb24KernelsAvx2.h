#pragma once
// The AVX2 forms of the kernels that read "NM24" rows (bytes B, G, R), chosen by ColourKernels.cpp
// when the processor has AVX2. Each converts the whole row: 32 pixels a step, the rest by the
// SSE2 form, whose results they equal bit for bit. Built with -mavx2 alone, like
// ColourKernelsAvx2.cpp.

#include "core/pixel/format/ColourKernels.h"

#include <cstdint>

namespace vx::sys::pixel::avx2 {

void rgb24RowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                         std::int32_t count);
void rgb24RowToRct(const std::uint8_t* source, const RctPlaneRows& planes, std::int32_t count);

} // namespace vx::sys::pixel::avx2
