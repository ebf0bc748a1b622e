#pragma once
// The SSE2 forms of the colour kernels, chosen by ColourKernels.cpp. Each takes the arguments of
// the kernel of the same name (the bgrx forms are the kernels for one extra byte) and handles
// the whole row, its scalar head and tail included.

#include "core/pixel/format/ColourKernels.h"

#include <cstdint>

namespace vx::sys::pixel::sse2 {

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
// extraBytes 0 or 1.
void rgbRowTo565(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out,
                 std::int32_t count);
void rgbRowTo565And323(const std::uint8_t* source, std::int32_t extraBytes, std::uint16_t* out565,
                       std::uint8_t* out323, std::int32_t count);
void bgrxRowTo565(const std::uint8_t* source, std::uint16_t* out, std::int32_t count);
void bgrxRowTo565And323(const std::uint8_t* source, std::uint16_t* out565, std::uint8_t* out323,
                        std::int32_t count);
void rgb24RowToRct(const std::uint8_t* source, const RctPlaneRows& planes, std::int32_t count);
void xrgbRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
void xbgrRowToRct(const std::uint32_t* source, const RctPlaneRows& planes, std::int32_t count);
void yuyvRowToRct(const std::uint8_t* source, std::int32_t startColumn, const RctPlaneRows& planes,
                  std::int32_t count);

} // namespace vx::sys::pixel::sse2
