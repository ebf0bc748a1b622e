/*
 * Gathers what the encoders of one head have in common into a single TileGroupEncoderFactory, then
 * makes encoders from it by kind. The constructor fills that factory once;
 * createPplTileGroupEncoder adds a tile encoder factory built from the same parts, asks for the
 * encoder and passes it to makeMapper. The encoders made through one builder therefore start from
 * the same profile, settings object and sender factory.
 */
#include "core/encoder/pipeline/EncoderPipelineBuilder.h"

#include "core/encoder/groups/TileGroupMapper.h"
#include "core/encoder/parallel/EncoderConfiguration.h"
#include "core/encoder/threaded/ThreadedTGSender.h"
#include "core/encoder/tiles/TileEncoderFactory.h"

#include <stdexcept>
#include <string>

namespace vx::nazo::vx3::encoder {

EncoderPipelineBuilder::EncoderPipelineBuilder(
    std::int32_t variant, std::shared_ptr<Profile> profile, BlockWriter& blockWriter,
    const BlockWriterFactory& blockWriterFactory, std::shared_ptr<TsTableSelector> tableSelector,
    IBufferSinkWriter& bufferSinkWriter, const ExternalEncoderFactory* externalEncoderFactory)
    : variant_(variant), profile_(std::move(profile)), blockWriter_(blockWriter),
      blockWriterFactory_(blockWriterFactory), tableSelector_(std::move(tableSelector)),
      senderFactory_(std::make_unique<ThreadedTGSenderFactory>()),
      bufferSinkWriter_(bufferSinkWriter) {
    // Tests the members, since the parameters have already been moved from and are null here.
    if (!profile_ || !tableSelector_)
        throw std::invalid_argument("an encoder pipeline needs the head's profile and selector");
    encoderFactory_.variant = variant_;
    encoderFactory_.profile = profile_;
    encoderFactory_.blockWriter = &blockWriter_;
    encoderFactory_.configuration = std::make_shared<EncoderConfiguration>("Core");
    encoderFactory_.externalEncoderFactory = externalEncoderFactory;
    // A plain pointer: the builder keeps ownership, and senderFactory_ is declared before
    // encoderFactory_ so that it is destroyed after it.
    encoderFactory_.senderFactory = senderFactory_.get();
}

// Defined here because deleting the sender factory needs its complete type, which the header only
// declares.
EncoderPipelineBuilder::~EncoderPipelineBuilder() = default;

std::unique_ptr<TileGroupMapper>
EncoderPipelineBuilder::makeMapper(BlockWriter& blockWriter,
                                   std::unique_ptr<TileGroupEncoder> encoder) {
    return std::make_unique<TileGroupMapper>(blockWriter, std::move(encoder));
}

std::unique_ptr<TileGroupMapper> createPplTileGroupEncoder(EncoderPipelineBuilder& builder,
                                                           int kind) {
    // Lives only for this call, so an encoder may use it while being constructed but must not keep
    // a reference to it.
    const TileEncoderFactory tiles(builder.blockWriterFactory(), builder.variant(),
                                   builder.profile(), builder.tableSelector(),
                                   builder.bufferSinkWriter());
    std::unique_ptr<TileGroupEncoder> encoder =
        builder.encoderFactory().createTileGroupEncoder(kind, tiles);
    if (!encoder)
        throw std::invalid_argument(
            std::string("no tile-group encoder of kind ").append(std::to_string(kind)));
    return builder.makeMapper(builder.blockWriter(), std::move(encoder));
}

} // namespace vx::nazo::vx3::encoder
