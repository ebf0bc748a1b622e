#pragma once
// Code tables: the lengths of the prefix codes of the coded-tile command.

#include <array>
#include <cstdint>
#include <vector>

namespace vx::nazo::vx3::encoder {

// Entry i is the number of codes of length i + 1 bits. The adapter takes at most 24 entries.
using CodeTable = std::vector<std::uint16_t>;

// Kinds, in this order: 0-2 the AC coefficients of planes 0-2, 3 DC differences, 4 table slots
// and counts. The table commands carry them under the same numbers.
using CodeTableSet = std::array<CodeTable, 5>;

enum CodeTableKind : int { Plane0Ac, Plane1Ac, Plane2Ac, DcDifference, SlotsAndCounts };

constexpr std::size_t maxCodeTableEntries = 24;

// The tables every profile starts from; the same for every quality.
const CodeTableSet& builtInCodeTables();

// True when the counts describe a complete prefix code. Tables whose count of open codes would
// pass 65535 are refused: the adapter's decoder counts them in 16 bits.
bool isCompleteCodeTable(const CodeTable& table);

} // namespace vx::nazo::vx3::encoder
