/*
 * Keeps one tile's coefficients, counts and table slots in a single aligned allocation, and fills
 * the first two from source pixels. transformTile runs the transform into the coefficient area,
 * then quantises each plane in place and keeps the count that returns.
 */
#include "core/encoder/codedtile/TileBuffers.h"

#include "core/sys/memory/AlignedMemory.h"

#include <cstring>
#include <new>

namespace vx::nazo::vx3::encoder {

namespace {
// With 16 blocks the areas start at bytes 0, 6144 and 6208 of 6240, each a multiple of 32, so
// every area has the alignment of the whole.
constexpr std::size_t coefficientBytes = blocksPerTile * coefficientsPerBlock * 2;
constexpr std::size_t countOffset = coefficientBytes;
constexpr std::size_t slotOffset = countOffset + 64;
constexpr std::size_t totalBytes = slotOffset + 32;
} // namespace

TileBuffers::TileBuffers() : memory_(sys::alignedMalloc(totalBytes, 32)) {
    if (memory_ == nullptr)
        throw std::bad_alloc();
    std::memset(memory_, 0, totalBytes);
    auto* bytes = static_cast<std::uint8_t*>(memory_);
    coefficients_ = reinterpret_cast<std::int16_t*>(bytes);
    counts_ = bytes + countOffset;
    tableSlots_ = bytes + slotOffset;
}

TileBuffers::~TileBuffers() {
    sys::alignedFree(memory_);
}

void TileBuffers::setTableSlot(std::uint8_t slot) {
    std::memset(tableSlots_, slot, blocksPerTile);
}

void transformTile(const TileToSkipTransformer& transform, const std::uint8_t* pixels, int stride,
                   const QuantiserSet& quantisers, TileBuffers& buffers) {
    for (int b = 0; b < blocksPerTile; ++b) {
        // Pixels take 4 bytes and blocks run eight to a row: block 9 starts 8 rows down and 32
        // bytes in.
        const std::uint8_t* block = pixels + (b / 8) * 8 * stride + (b % 8) * 8 * 4;
        std::int16_t* out = buffers.coefficients() + b * coefficientsPerBlock;
        transform(block, stride, out, out + coefficientsPerPlane, out + 2 * coefficientsPerPlane);
        for (int k = 0; k < planesPerBlock; ++k)
            buffers.counts()[3 * b + k] = static_cast<std::uint8_t>(
                quantisers.plane[k]->quantise(out + k * coefficientsPerPlane));
    }
}

} // namespace vx::nazo::vx3::encoder
