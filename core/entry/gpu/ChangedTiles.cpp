#include "core/entry/gpu/ChangedTiles.h"

#include <emmintrin.h>

#include <algorithm>
#include <vector>

namespace vx::tk::gpu {

namespace {

constexpr std::size_t TileRowBytes = TileGrid::TileSize * 4;

__m128i load(const std::uint8_t* bytes) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

bool blockIsZero(__m128i block) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())) == 0xFFFF;
}

// Sixteen bytes at a time, four such blocks tested together, then the last pixels byte by byte:
// one test per 64 bytes keeps the comparison at the speed of the memory that feeds it.
bool bytesDiffer(const std::uint8_t* a, const std::uint8_t* b, std::size_t count) {
    std::size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m128i d0 = _mm_xor_si128(load(a + i), load(b + i));
        const __m128i d1 = _mm_xor_si128(load(a + i + 16), load(b + i + 16));
        const __m128i d2 = _mm_xor_si128(load(a + i + 32), load(b + i + 32));
        const __m128i d3 = _mm_xor_si128(load(a + i + 48), load(b + i + 48));
        if (!blockIsZero(_mm_or_si128(_mm_or_si128(d0, d1), _mm_or_si128(d2, d3))))
            return true;
    }
    for (; i + 16 <= count; i += 16) {
        if (!blockIsZero(_mm_xor_si128(load(a + i), load(b + i))))
            return true;
    }
    for (; i < count; ++i) {
        if (a[i] != b[i])
            return true;
    }
    return false;
}

} // namespace

void appendChangedTiles(const TileGrid& grid, std::uint32_t width, std::uint32_t height,
                        FramePixels current, FramePixels previous, TileList& tiles) {
    const TileGrid readable{std::min(width, grid.width), std::min(height, grid.height)};
    const std::uint32_t columns = readable.tilesPerRow();
    const std::uint32_t perRow = grid.tilesPerRow();
    const std::size_t rowBytes = std::size_t{readable.width} * 4;
    // Whether each tile of the tile row in hand has differed yet: a tile that has is not read
    // again, and a tile row whose every tile has is left at once.
    std::vector<std::uint8_t> differs(columns);
    for (std::uint32_t tileRow = 0; tileRow < readable.tileRows(); ++tileRow) {
        std::fill(differs.begin(), differs.end(), 0);
        std::uint32_t unchanged = columns;
        const std::uint32_t top = tileRow * TileGrid::TileSize;
        const std::uint32_t bottom = std::min(top + TileGrid::TileSize, readable.height);
        for (std::uint32_t y = top; y < bottom && unchanged > 0; ++y) {
            const std::uint8_t* a = current.data + std::int64_t{y} * current.pitch;
            const std::uint8_t* b = previous.data + std::int64_t{y} * previous.pitch;
            for (std::uint32_t column = 0; column < columns; ++column) {
                if (differs[column] != 0)
                    continue;
                const std::size_t from = std::size_t{column} * TileRowBytes;
                if (bytesDiffer(a + from, b + from, std::min(TileRowBytes, rowBytes - from))) {
                    differs[column] = 1;
                    --unchanged;
                }
            }
        }
        for (std::uint32_t column = 0; column < columns; ++column) {
            if (differs[column] != 0)
                tiles.push_back(tileRow * perRow + column);
        }
    }
}

} // namespace vx::tk::gpu
