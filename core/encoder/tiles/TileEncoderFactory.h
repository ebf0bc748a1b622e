#pragma once
// Makes the tile sinks of one head: index 0 for a coder's own, 1 to 15 for the parallel slots.

#include "core/encoder/blocks/BlockSink.h"
#include "core/encoder/tiles/CodebookModePolicy.h"
#include "core/encoder/tiles/TileSink.h"

#include <memory>

namespace vx::nazo::vx3::encoder {

class BlockWriterFactory;
class IBufferSinkWriter;
class Profile;
class TsTableSelector;

// Lives while the head's tile-group encoder is built; what it makes lives with the encoders.
class TileEncoderFactory {
public:
    // The block-writer factory and the buffer sink writer are not owned.
    TileEncoderFactory(const BlockWriterFactory& blockWriterFactory, int variant,
                       std::shared_ptr<Profile> profile, std::shared_ptr<TsTableSelector> selector,
                       IBufferSinkWriter& bufferSinkWriter);
    virtual ~TileEncoderFactory() = default;

    // flag 1: a raw block writer on channel `index`; any other flag: a tile encoder whose sink
    // is the block-writer factory's for writer channel `index`.
    virtual std::unique_ptr<TileSink> create(int index, int flag) const;
    // A tile encoder that writes its blocks into the given sink.
    virtual std::unique_ptr<TileSink> createOver(std::unique_ptr<BlockSink> sink) const;
    // The sink a tile encoder of writer channel `index` writes into.
    virtual std::unique_ptr<BlockSink> createSink(int index) const;

private:
    const BlockWriterFactory* blockWriterFactory_;
    CodebookModePolicy codebookPolicy_;
    std::shared_ptr<Profile> profile_;
    std::shared_ptr<TsTableSelector> selector_;
    IBufferSinkWriter* bufferSinkWriter_;
};

} // namespace vx::nazo::vx3::encoder
