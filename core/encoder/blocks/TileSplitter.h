#pragma once
// Walks a rectangle in 64 x 16 tiles and sends one tile command (opcode 2) per tile.

#include "core/encoder/blocks/BlockSink.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::encoder {

class BlockWriterFactory;

class TileSplitter {
public:
    // The sink is owned.
    explicit TileSplitter(std::unique_ptr<BlockSink> writer);
    virtual ~TileSplitter() = default;

    // Rows top to bottom, tiles left to right, each a full 64 x 16 from its position even where
    // the rectangle ends inside it. Block class 0, no store key. A rectangle without area sends
    // nothing. The sink's exceptions pass on.
    virtual void split(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

private:
    std::unique_ptr<BlockSink> writer_;
};

// A splitter on the factory's sink for writer channel 0.
std::unique_ptr<TileSplitter> createTileSplitter(const BlockWriterFactory& factory);

} // namespace vx::nazo::vx3::encoder
