#pragma once
// Makes the tile-group encoders of one head, each inside its tile-group mapper. A short-lived
// object of the head's set-up: made, used for two or three encoders and destroyed before the
// set-up returns; what it makes keeps its own shared pointers and never refers back to it.

#include "core/encoder/groups/TileGroupEncoderFactory.h"

#include <cstdint>
#include <memory>

namespace vx::nazo::vx3::encoder {

class BlockWriter;
class BlockWriterFactory;
class ExternalEncoderFactory;
class IBufferSinkWriter;
class Profile;
class ThreadedTGSenderFactory;
class TileGroupEncoder;
class TileGroupMapper;
class TsTableSelector;

class EncoderPipelineBuilder {
public:
    // variant: 0 Pexa, 1 Tindle, 2 Korren. The block writer, its factory, the buffer sink writer
    // and the external encoder factory (null except on Korren heads) are not owned and outlive
    // the builder; the block writer and the writer also outlive what it makes. Reads the "Core"
    // encoder settings.
    EncoderPipelineBuilder(std::int32_t variant, std::shared_ptr<Profile> profile,
                           BlockWriter& blockWriter, const BlockWriterFactory& blockWriterFactory,
                           std::shared_ptr<TsTableSelector> tableSelector,
                           IBufferSinkWriter& bufferSinkWriter,
                           const ExternalEncoderFactory* externalEncoderFactory);
    virtual ~EncoderPipelineBuilder();

    // A mapper over the head's block writer around the encoder, which it owns.
    virtual std::unique_ptr<TileGroupMapper> makeMapper(BlockWriter& blockWriter,
                                                        std::unique_ptr<TileGroupEncoder> encoder);

    std::int32_t variant() const { return variant_; }
    const std::shared_ptr<Profile>& profile() const { return profile_; }
    BlockWriter& blockWriter() const { return blockWriter_; }
    const BlockWriterFactory& blockWriterFactory() const { return blockWriterFactory_; }
    const std::shared_ptr<TsTableSelector>& tableSelector() const { return tableSelector_; }
    IBufferSinkWriter& bufferSinkWriter() const { return bufferSinkWriter_; }
    const TileGroupEncoderFactory& encoderFactory() const { return encoderFactory_; }

private:
    std::int32_t variant_;
    std::shared_ptr<Profile> profile_;
    BlockWriter& blockWriter_;
    const BlockWriterFactory& blockWriterFactory_;
    std::shared_ptr<TsTableSelector> tableSelector_;
    std::unique_ptr<ThreadedTGSenderFactory> senderFactory_;
    TileGroupEncoderFactory encoderFactory_;
    IBufferSinkWriter& bufferSinkWriter_;
};

// The tile-group encoder of the kind (0 uncompressed DMA, 1 planar RCT, 2 RGB, 3 around the
// external encoder), inside its mapper. std::invalid_argument for a kind the factory does not
// know: a mapper around no encoder would fail at its first frame instead.
std::unique_ptr<TileGroupMapper> createPplTileGroupEncoder(EncoderPipelineBuilder& builder,
                                                           int kind);

} // namespace vx::nazo::vx3::encoder
