#pragma once
// Entry points of the units built for the AVX2 group. This header declares plain functions only,
// so that no inline code compiled for AVX2 can be shared with code that runs without it.

#include <cstddef>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Quantises 64 coefficients with the lanes of a QuantiserAvx2 (3 x 16 reciprocals and roundings);
// returns the trailing-zero count.
unsigned quantiseAvx2(const std::int16_t* reciprocal, const std::int16_t* rounding,
                      std::int16_t* coefficients);

// A bit writer's state handed to a kernel and back (see BitWriter::state and resume).
struct BitStreamState {
    std::uint8_t* next;
    std::uint64_t accumulator;
    unsigned pending;
};

// Space a bit writer must have left for putPairedCodesAvx2 to write one plane: 32 stores of
// at most 7 bytes, each of which writes 8.
constexpr std::size_t pairedPlaneRoom = 256;

// Writes the codes of plane[1] up to an even count before plane[last] exactly as the plain
// coefficient stream does, and returns the first position left. `values` and `lengths` point at
// symbol 0 of a codebook of the symbols lowest to highest, each code at most 28 bits long; the
// writer must have pairedPlaneRoom bytes left. Returns -1, having written nothing, when any of
// plane[1] to plane[63] is outside the codebook.
int putPairedCodesAvx2(BitStreamState& state, const std::uint32_t* values,
                       const std::uint8_t* lengths, std::int16_t lowest, std::int16_t highest,
                       const std::int16_t* plane, int last);

} // namespace vx::nazo::vx3::encoder
