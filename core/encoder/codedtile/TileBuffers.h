#pragma once
// The work of one tile before it is written: the quantised coefficients, the trailing-zero
// counts and the table slot of each block.

#include "core/encoder/TileGeometry.h"
#include "core/encoder/quantisers/Quantiser.h"
#include "core/encoder/transform/TileToSkipTransformer.h"

#include <cstdint>

namespace vx::nazo::vx3::encoder {

constexpr int planesPerBlock = 3;
constexpr int coefficientsPerPlane = 64;
constexpr int coefficientsPerBlock = planesPerBlock * coefficientsPerPlane;

// Allocated once, 32-byte aligned, and reused for every tile; used by one thread at a time.
class TileBuffers {
public:
    TileBuffers();
    ~TileBuffers();
    TileBuffers(const TileBuffers&) = delete;
    TileBuffers& operator=(const TileBuffers&) = delete;

    // 16 blocks of three planes of 64 coefficients: block b, plane k at 192 b + 64 k.
    std::int16_t* coefficients() { return coefficients_; }
    const std::int16_t* coefficients() const { return coefficients_; }
    // Entry 3 b + k: the trailing-zero count of block b, plane k.
    std::uint8_t* counts() { return counts_; }
    const std::uint8_t* counts() const { return counts_; }
    // One adapter table slot per block.
    std::uint8_t* tableSlots() { return tableSlots_; }
    const std::uint8_t* tableSlots() const { return tableSlots_; }

    // Every block of a tile is quantised with the tables of one slot.
    void setTableSlot(std::uint8_t slot);

private:
    void* memory_;
    std::int16_t* coefficients_;
    std::uint8_t* counts_;
    std::uint8_t* tableSlots_;
};

// Transforms and quantises a tile whose 64 x 16 pixels all lie in the source: `pixels` is the
// tile's top-left pixel, rows `stride` bytes apart.
void transformTile(const TileToSkipTransformer& transform, const std::uint8_t* pixels, int stride,
                   const QuantiserSet& quantisers, TileBuffers& buffers);

} // namespace vx::nazo::vx3::encoder
