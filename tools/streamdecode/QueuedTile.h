#pragma once
// A coded tile waiting to be drawn, with the steps of its blocks' table slots as they were when it
// came. A tile the drawing threads decode themselves comes as its block, with the decoder and the
// table slots in force then.

#include "tools/streamdecode/CodedTileDecoder.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

using TableSlots = std::map<std::uint8_t, std::array<std::array<std::uint16_t, 12>, 3>>;

struct QueuedTile {
    DecodedTile tile;
    std::array<std::array<std::array<int, 10>, 3>, 16> steps; // block, plane, class
    std::vector<std::uint8_t> block;
    std::shared_ptr<const CodedTileDecoder> decoder; // none for a tile decoded already
    std::shared_ptr<const TableSlots> slots;
};

} // namespace vx::nazo::vx3::encoder::test
