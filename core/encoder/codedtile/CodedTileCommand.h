#pragma once
// The coded-tile command (opcode 1): one tile's quantised coefficients, entropy-coded.

#include "core/encoder/blocks/BlockCommand.h"
#include "core/encoder/tables/CodeTable.h"
#include "core/encoder/tables/PrefixCodebook.h"

#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {

class BitWriter;

// Body after the opcode: byte 40; x, y; two 16-bit zeros; the offsets of the two coefficient
// streams counted from the opcode byte; then the side-information stream (table slots, counts,
// DC differences), the coefficient stream of blocks 0-7 and that of blocks 8-15. Each stream is
// packed least significant bit first and padded to an even length.
//
// Owned by one tile encoder; its codebooks are built once and read-only afterwards.
class CodedTileCommand final : public BlockCommand {
public:
    // acCanonical: the three AC codebooks in canonical style, else tree style; likewise
    // countAndDcCanonical for the count and DC-difference codebooks. Throws std::invalid_argument
    // "UseVec is invalid" for a table that is not a complete prefix code.
    CodedTileCommand(const CodeTableSet& tables, bool acCanonical, bool countAndDcCanonical);

    // The tile to write next; the buffers (see TileBuffers) are read during write and must stay
    // valid until then. Marks the command dirty.
    void setTile(std::uint16_t x, std::uint16_t y, const std::uint8_t* counts,
                 const std::uint8_t* tableSlots, const std::int16_t* coefficients);

protected:
    void putOpcode() override;
    // False when a value has no code (not possible for 8-bit sources with the built-in tables).
    bool putBody() override;

private:
    bool putSideStream(BitWriter& bits) const;
    bool putCoefficientStream(BitWriter& bits, int firstBlock) const;
    // Ends a stream: moves the sink past it. False when it did not fit.
    bool closeStream(BitWriter& bits);

    PrefixCodebook countBook_;
    PrefixCodebook dcBook_;
    PrefixCodebook acBook_[3];
    // The AC codebooks' symbol ranges, within what a coefficient can hold.
    std::int16_t acLowest_[3] = {};
    std::int16_t acHighest_[3] = {};
    // The AC codes' values and lengths apart, symbol for symbol as in acBook_, when every code
    // is short enough to pair: a load each instead of a load and two steps to split an entry.
    // Empty otherwise.
    std::vector<std::uint32_t> acValues_[3];
    std::vector<std::uint8_t> acLengths_[3];
    // The joined codes of two small symbols (see PairedCodebook), when acValues_ is set and the
    // codebook has every small symbol: one load for two codes of the common small values.
    std::vector<std::uint64_t> acPairValues_[3];
    std::vector<std::uint8_t> acPairLengths_[3];

    std::uint16_t x_ = 0;
    std::uint16_t y_ = 0;
    const std::uint8_t* counts_ = nullptr;
    const std::uint8_t* tableSlots_ = nullptr;
    const std::int16_t* coefficients_ = nullptr;
    std::uint8_t* opcodeAt_ = nullptr;
};

} // namespace vx::nazo::vx3::encoder
