#pragma once
// The AVX2 forms of the direct YUV-to-transform kernels, chosen by ColourKernels.cpp when the
// processor has AVX2; their results equal the scalar form's bit for bit. Built with -mavx2 alone,
// like ColourKernelsAvx2.cpp.

#include "core/pixel/format/ColourKernels.h"

#include <cstdint>

namespace vx::sys::pixel::avx2 {

// Converts the longest run of whole 16-pixel steps from the start of the row, whose first pixel
// begins a chroma pair (u and v point at that pair's samples), into the plane samples from column
// planes.startColumn on, exactly as the scalar form; returns the pixels converted, a multiple of
// 16 no larger than count.
std::int32_t yuv420RctSteps(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                            const RctPlaneRows& planes, std::int32_t count);

// The whole row, with the arguments of the kernel of the same name: 16 pixels a step, an odd head
// pixel and the rest of the row by the SSE2 form.
void yuyvRowToRct(const std::uint8_t* source, std::int32_t startColumn, const RctPlaneRows& planes,
                  std::int32_t count);

} // namespace vx::sys::pixel::avx2
