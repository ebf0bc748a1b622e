#pragma once
// The nearest-sample row copy of the scaled copy, for four-byte pixels in the same format.

#include <cstdint>

namespace vx::sys {

// Copies pixel columns[i] of `row` to pixel i of `out` for i < count. Every column lies in 0 to
// rowWidth - 1; the row is read nowhere outside those pixels.
void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 std::uint8_t* out, std::int32_t count);

namespace avx2 {
// The same, for processors with AVX2 alone.
void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 std::uint8_t* out, std::int32_t count);
} // namespace avx2

} // namespace vx::sys
