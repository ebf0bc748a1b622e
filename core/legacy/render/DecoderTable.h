#pragma once
// The decoder table that the adapter is given (command AF E0) before it decodes 16-bit coded
// commands: 512 states of a bit-by-bit decoder, each with a branch for a 0 bit (A) and for a 1
// bit (B). A branch is a 16-bit value and an 18-bit word:
//   bit 17 set:   a leaf: the difference is the value, or, when bits 0-4 give a count, that many
//                 bits that follow in the stream (least significant first);
//   bit 16 alone: no code continues this way (a stream that takes it is damaged);
//   otherwise:    bits 0-8 are the next state.
// State 0 is the start of every code. The records are built from the rows of our 16-bit code
// table (CodeTables.h), so the two always agree.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx::nazo {

struct DecoderRecord {
    std::uint16_t valueA;
    std::uint32_t wordA;
    std::uint16_t valueB;
    std::uint32_t wordB;
};

constexpr std::size_t decoderStateCount = 512;
constexpr std::size_t decoderEntrySize = 9;
constexpr std::size_t decoderTableSize = decoderStateCount * decoderEntrySize;
constexpr std::uint32_t decoderLeaf = 1u << 17;
constexpr std::uint32_t decoderInvalid = 1u << 16;
// The fixed value that the upload command carries after its opcode.
constexpr std::array<std::uint8_t, 4> decoderTableKey = {0x4E, 0x5A, 0x44, 0x54};

// Our 512 records: the states of the 16-bit table's code tree, unused states invalid.
const std::vector<DecoderRecord>& decoderRecords();

// The 9-byte entries of the records, in the upload command's form.
std::vector<std::uint8_t> decoderTableBytes();

// A record back from its 9-byte entry.
DecoderRecord decoderRecordFromEntry(const std::uint8_t* entry);

} // namespace vx::nazo
