#pragma once
// The decoder table that the adapter is given (command AF E0) before it decodes 16-bit coded
// commands: 512 states of a bit-by-bit decoder, each with a branch for a 0 bit (A) and for a 1
// bit (B). A branch is a 16-bit value and an 18-bit word:
//   bits 0-8:   the state the next bit is read in;
//   bits 9-16:  how many samples the branch completes (0: the code goes on);
//   bit 17:     a completed sample's difference follows as 16 bits, least significant first,
//               instead of being the branch's value.
// State 0 is the start of every code. States 0 to 4 are fixed: 0 the root, 1 the end of the
// escape, 2 and 3 states no code of ours reaches, 4 a state that loops on itself, where every
// branch that no code takes leads (a stream that gets there is damaged). The other states are
// built from the rows of our 16-bit code table (CodeTables.h), so the two always agree.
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
constexpr std::uint32_t decoderStateMask = 0x1FF;
constexpr std::uint32_t decoderSamplesShift = 9;
constexpr std::uint32_t decoderRawBits = 1u << 17;
constexpr std::uint32_t decoderRawBitCount = 16;
constexpr std::uint32_t decoderDamagedState = 4;
// The fixed value that the upload command carries after its opcode. Our stand-in: a real board
// needs the maker's value here.
constexpr std::array<std::uint8_t, 4> decoderTableKey = {0x4E, 0x5A, 0x44, 0x54};

// Our 512 records: the states of the 16-bit table's code tree, unused states invalid.
const std::vector<DecoderRecord>& decoderRecords();

// The 9-byte entries of the records, in the upload command's form.
std::vector<std::uint8_t> decoderTableBytes();

// A record back from its 9-byte entry.
DecoderRecord decoderRecordFromEntry(const std::uint8_t* entry);

} // namespace vx::nazo
