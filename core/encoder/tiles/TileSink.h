#pragma once
// The per-index writer of a tile coder: codes and sends one tile at a time, or sends bytes that
// are already encoded. Index i writes on writer channel i, so coders running side by side never
// share an output buffer.

#include <cstddef>
#include <cstdint>

namespace vx::nazo::vx3::encoder {

// Used by one task at a time.
class TileSink {
public:
    virtual ~TileSink() = default;
    // Sends the bytes as one block. Only the raw block writer supports it; elsewhere it is an
    // assertion failure that writes nothing.
    virtual void writeRaw(const std::uint8_t* bytes, std::size_t length) = 0;
    // Codes the tile at {x, y} from the work buffers as one coded-tile block. Only the tile
    // encoder supports it. True when the block was sent.
    virtual bool encodeTile(std::int32_t x, std::int32_t y) = 0;
    // The 48 trailing-zero counts the coder fills, three per block.
    virtual std::uint8_t* countArray() = 0;
    // The 16 x 3 x 64 quantised coefficients the coder fills.
    virtual std::int16_t* coefficientBuffer() = 0;
    // 0 or 1; any other value is ignored.
    virtual void selectChannel(int channel) = 0;
};

} // namespace vx::nazo::vx3::encoder
