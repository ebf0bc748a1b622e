#pragma once
// The nearest-sample row copy of the scaled copy, for four-byte pixels in the same format.

#include <cstdint>

namespace vx::sys {

// How a table of columns repeats, found once for the table and used by every row sampled with
// it: for the first `count` columns, column i + 8 * groups is column i moved by `step`, and the
// eight columns of each group lie within `window` neighbouring pixels. groups is 0 for a table
// that does not repeat so (then count is 0 too). A scale of two repeats every group, one of 1.5
// every three.
struct ColumnPeriod {
    static constexpr std::int32_t maxGroups = 8;

    std::int32_t groups = 0;
    std::int32_t step = 0;
    std::int32_t count = 0;
    std::int32_t window = 0;
};

// The period covering the most whole groups at the start of the table, among those of at most
// maxGroups groups whose groups lie within 16 pixels; none when no such period covers two
// periods' worth of columns.
ColumnPeriod findColumnPeriod(const std::int32_t* columns, std::int32_t count);

// Copies pixel columns[i] of `row` to pixel i of `out` for i < count. Every column lies in 0 to
// rowWidth - 1; the row is read nowhere outside those pixels. period is findColumnPeriod's
// answer for the same columns and count.
void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 const ColumnPeriod& period, std::uint8_t* out, std::int32_t count);

namespace avx2 {
// The same, for processors with AVX2 alone.
void sampleRow32(const std::uint8_t* row, std::int32_t rowWidth, const std::int32_t* columns,
                 const ColumnPeriod& period, std::uint8_t* out, std::int32_t count);
} // namespace avx2

} // namespace vx::sys
