/*
 * Covers a rectangle with fixed-size tiles, writing each as a complete block of its own through
 * the owned sink. The grid starts at the rectangle's corner, not at multiples of the tile size.
 */
#include "core/encoder/blocks/TileSplitter.h"

#include "core/encoder/TileGeometry.h"
#include "core/encoder/blocks/BlockWriterFactory.h"

namespace vx::nazo::vx3::encoder {

namespace tile_splitter {
constexpr std::int64_t gridWidth = tileWidth;
constexpr std::int64_t gridHeight = tileHeight;
} // namespace tile_splitter

TileSplitter::TileSplitter(std::unique_ptr<BlockSink> writer) : writer_(std::move(writer)) {}

void TileSplitter::split(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    using namespace tile_splitter;
    // 64-bit positions: a rectangle near the top of the 32-bit range must not wrap round.
    for (std::int64_t ty = y; ty < std::int64_t{y} + height; ty += gridHeight) {
        // With x = 10 and width = 100, tiles start at 10 and 74, and the second reaches past the
        // right edge at 110.
        for (std::int64_t tx = x; tx < std::int64_t{x} + width; tx += gridWidth) {
            writer_->begin(0);
            writer_->putU8(2);
            writer_->putU8(0);
            for (int twice = 0; twice < 2; ++twice) {
                // Only the low 16 bits of a position are sent; the 64-bit counters serve the loop
                // bounds.
                writer_->putU16(static_cast<std::uint16_t>(tx));
                writer_->putU16(static_cast<std::uint16_t>(ty));
            }
            writer_->putU16(static_cast<std::uint16_t>(gridWidth));
            writer_->putU16(static_cast<std::uint16_t>(gridHeight));
            writer_->end(0xFFFFFFFF);
        }
    }
}

std::unique_ptr<TileSplitter> createTileSplitter(const BlockWriterFactory& factory) {
    return std::make_unique<TileSplitter>(factory.createSink(0));
}

} // namespace vx::nazo::vx3::encoder
