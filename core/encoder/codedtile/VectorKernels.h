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

// Space a bit writer must have left for putPlanesAvx2 to write one plane: 32 stores of
// at most 7 bytes, each of which writes 8.
constexpr std::size_t pairedPlaneRoom = 256;

// Symbols from -smallSymbolLimit to smallSymbolLimit - 1 are small: two of them index one entry
// of a PairedCodebook's pair table, (a & smallSymbolMask) << smallSymbolBits | (b & mask).
constexpr int smallSymbolBits = 5;
constexpr int smallSymbolLimit = 1 << (smallSymbolBits - 1);
constexpr int smallSymbolMask = (1 << smallSymbolBits) - 1;
constexpr std::size_t smallPairCount = std::size_t{1} << (2 * smallSymbolBits);

// One AC codebook for putPlanesAvx2: the values and lengths of its codes from symbol 0, each
// at most 28 bits long, for the symbols lowest to highest. pairValues and pairLengths, when set,
// hold the joined codes of every two small symbols a, b (b's code above a's) at the index above.
struct PairedCodebook {
    const std::uint32_t* values;
    const std::uint8_t* lengths;
    std::int16_t lowest;
    std::int16_t highest;
    const std::uint64_t* pairValues;
    const std::uint8_t* pairLengths;
};

// Writes the AC codes of blocks firstBlock to firstBlock + 7 (planes 2, 1 and 0 of each, block b
// plane k at coefficients[192 b + 64 k], its trailing-zero count at counts[3 b + k]) exactly as
// the plain coefficient stream does, with `room` bytes left to the writer. Stops before a plane
// when fewer than pairedPlaneRoom bytes are left or one of its values 1 to 63 has no code, and
// returns how many planes it wrote.
int putPlanesAvx2(BitStreamState& state, std::size_t room, const PairedCodebook (&books)[3],
                  const std::int16_t* coefficients, const std::uint8_t* counts, int firstBlock);

} // namespace vx::nazo::vx3::encoder
