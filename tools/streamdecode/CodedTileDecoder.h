#pragma once
// A decoder of the coded-tile command for the tests, written from the wire format alone: it
// shares no code with the encoder beyond the code-table lists themselves.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

struct DecodedPlane {
    std::array<std::int16_t, 64> coefficients{}; // position 0 is the DC
    int trailingZeros = 0;
};

struct DecodedTile {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::array<std::uint8_t, 16> tableSlots{};
    DecodedPlane planes[16][3];
    // Stream lengths in bytes, for the tests of the layout.
    std::size_t sideBytes = 0;
    std::size_t upperBytes = 0;
    std::size_t lowerBytes = 0;
};

struct DecoderTables {
    // Counts per code length (entry i: codes of i + 1 bits), kinds 0-4 as on the wire.
    std::array<std::vector<std::uint16_t>, 5> counts;
    bool acCanonical = false;
    bool countAndDcCanonical = false;
};

class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SymbolDecoder;

class CodedTileDecoder {
public:
    explicit CodedTileDecoder(const DecoderTables& tables);
    ~CodedTileDecoder();

    // `command` starts at the opcode byte and holds exactly the command. Throws DecodeError at
    // the first departure from the format.
    DecodedTile decode(const std::uint8_t* command, std::size_t size) const;

    // A whole block: 16-bit length, then the command.
    DecodedTile decodeBlock(const std::vector<std::uint8_t>& block) const;

private:
    std::unique_ptr<SymbolDecoder> countCodes_;
    std::unique_ptr<SymbolDecoder> dcCodes_;
    std::unique_ptr<SymbolDecoder> acCodes_[3];
};

} // namespace vx::nazo::vx3::encoder::test
