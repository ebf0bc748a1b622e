#pragma once
// The AVX-512 forms of the colour kernels whose AVX2 forms are bound by their count of vector
// operations, chosen by ColourKernels.cpp when the processor has AVX-512 F, BW and VL. They take
// 64 pixels a step in 512-bit vectors and leave the rest of the row to the AVX2 forms, whose
// results they equal bit for bit; so the flag changes speed only. Built for AVX-512: nothing
// else may call into these units before the flag has been tested.

#include <cstdint>

namespace vx::sys::pixel::avx512 {

void yuv420RowToXrgb(const std::uint8_t* luma, const std::uint8_t* u, const std::uint8_t* v,
                     std::uint32_t* out, std::int32_t count, std::int32_t startColumn);
void yuyvRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count,
                  std::int32_t startColumn);
void yuyvRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count, std::int32_t startColumn);
void yuyvRowToXrgb(const std::uint8_t* source, std::uint32_t* out, std::int32_t count,
                   std::int32_t startColumn);
// Rows of 3-byte pixels (B, G, R).
void rgb24RowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count);
void rgb24RowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                         std::int32_t count);

} // namespace vx::sys::pixel::avx512
