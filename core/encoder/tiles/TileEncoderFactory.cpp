/*
 * Assembles the tile sinks of a head. A raw writer goes straight onto the buffer sink writer,
 * while a tile encoder is built over a block sink from the block writer factory, with a command
 * made by the codebook policy.
 */
#include "core/encoder/tiles/TileEncoderFactory.h"

#include "core/encoder/blocks/BlockWriterFactory.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/tiles/RawBlockWriter.h"
#include "core/encoder/tiles/TileEncoder.h"

namespace vx::nazo::vx3::encoder {

TileEncoderFactory::TileEncoderFactory(const BlockWriterFactory& blockWriterFactory, int variant,
                                       std::shared_ptr<Profile> profile,
                                       std::shared_ptr<TsTableSelector> selector,
                                       IBufferSinkWriter& bufferSinkWriter)
    : blockWriterFactory_(&blockWriterFactory), codebookPolicy_(variant),
      profile_(std::move(profile)), selector_(std::move(selector)),
      bufferSinkWriter_(&bufferSinkWriter) {}

std::unique_ptr<TileSink> TileEncoderFactory::create(int index, int flag) const {
    if (flag == 1)
        return std::make_unique<RawBlockWriter>(*bufferSinkWriter_, index);
    // Both calls are virtual, so a subclass that replaces either step also changes what create
    // returns.
    return createOver(createSink(index));
}

std::unique_ptr<TileSink> TileEncoderFactory::createOver(std::unique_ptr<BlockSink> sink) const {
    // Each encoder owns its command and sink, but all made here share one profile and one
    // selector.
    return std::make_unique<TileEncoder>(profile_, selector_,
                                         codebookPolicy_.makeTileCommand(profile_->codeTables()),
                                         std::move(sink));
}

std::unique_ptr<BlockSink> TileEncoderFactory::createSink(int index) const {
    return blockWriterFactory_->createSink(static_cast<std::uint32_t>(index));
}

} // namespace vx::nazo::vx3::encoder
