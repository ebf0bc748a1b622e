#pragma once
// The adapter's tile grids, held once: the tile every coder, the frame store and the mode filters
// count in, the tile of the half-resolution mode, and the most tiles a frame may need.

#include <cstdint>

namespace vx::nazo::vx3::encoder {

// A tile is 64 x 16 pixels: 16 blocks of 8 x 8, blocks 0-7 the upper half and 8-15 the lower
// half, each half left to right.
inline constexpr std::int32_t tileWidth = 64;
inline constexpr std::int32_t tileHeight = 16;
inline constexpr std::int32_t blocksPerTile = 16;

// The stream mode in which the adapter shows a halved frame doubled. Its tiles are 63 x 15
// pixels of the halved frame, so each covers 126 x 30 pixels of the whole one.
inline constexpr std::int32_t halfResolutionMode = 3;
inline constexpr std::int32_t halvedTileWidth = 63;
inline constexpr std::int32_t halvedTileHeight = 15;
inline constexpr std::int32_t halfResolutionTileWidth = 2 * halvedTileWidth;
inline constexpr std::int32_t halfResolutionTileHeight = 2 * halvedTileHeight;

// A frame-store chip decodes a frame of at most this many tiles.
inline constexpr std::uint32_t maxTilesPerFrame = 2304;

} // namespace vx::nazo::vx3::encoder
