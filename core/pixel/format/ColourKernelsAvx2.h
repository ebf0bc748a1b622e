#pragma once
// The AVX2 forms of the colour kernels, chosen by ColourKernels.cpp when the processor has AVX2.
// They take 32 pixels a step and leave the rest of the row to the SSE2 forms, whose results they
// equal bit for bit; so the AVX2 flag changes speed only. Built with -mavx2 alone: nothing else
// may call into this unit before the flag has been tested.

#include "core/pixel/format/ColourKernels.h"

#include <cstdint>

namespace vx::sys::pixel::avx2 {

void yuv420RowTo565(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                    std::uint16_t* out, std::int32_t count, std::int32_t startColumn);
void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn);
void yuv420RowTo565And323(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                          std::uint16_t* out565, std::uint8_t* out323, std::int32_t count,
                          std::int32_t startColumn);
void yuyvRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count,
                  std::int32_t startColumn);
void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn);
void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn);
// extraBytes 0 or 1 for rgbRowTo565, 1 for rgbRowTo565And323 (3-byte rows take the form in
// Rgb24KernelsAvx2.h, whose layout suits two outputs).
void rgbRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count);
void rgbRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count);
void bgrxRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count);
void bgrxRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count);
// Convert the whole row: the part past the last full step goes to the scalar form.
void xrgbRowToRgb24(const std::uint8_t* source, std::uint8_t* out, std::int32_t count);
void xrgbRowToRgb30(const std::uint8_t* source, std::uint8_t* out, std::int32_t count);
void xrgbRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
void xbgrRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
void rgb30RowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
void rctRowToRgb30(const ConstRctPlaneRows& planes, std::uint32_t* destination, std::int32_t count);
void samplePixels32(const std::uint8_t* row, const std::int32_t* columns, std::uint8_t* out,
                    std::int32_t count);

} // namespace vx::sys::pixel::avx2
