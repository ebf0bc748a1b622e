/*
 * Puts together the objects one head needs to encode its picture, with one function per chip
 * family. Each makes a local builder, has it create the block writer and then a renderer on that
 * writer, and hands the writer to the video stream strategy. The quality policy comes last. The
 * finished set-up is returned by value and the builder ends with the call.
 */
#include "core/device/device/encoding/HeadEncoderAssembly.h"

#include "core/device/device/encoding/HeadEncoderBuilder.h"
#include "core/device/device/encoding/PexaVideoStreamStrategy.h"
#include "core/encoder/quality/QualityPolicies.h"
#include "core/encoder/stream/IfbVideoStreamStrategy.h"
#include "core/manager/NBufferedPageLayout.h"

namespace vx::nazo::vx3::device {

namespace head_encoder_assembly {
// The renderer takes a signed page count, while the layout's count is converted here.
std::int32_t pageCountOf(const PageLayoutParameters& pages) {
    return static_cast<std::int32_t>(pages.pageCount);
}
} // namespace head_encoder_assembly

HeadEncoderSetup createPexaHeadEncoderSetup(encoder::IBufferSinkWriter& writer,
                                            const sys::option::MultiOption* optionGroup,
                                            std::uint8_t unitCount,
                                            const PageLayoutParameters& pages, bool tileSplitting) {
    PexaHeadEncoderBuilder builder(writer, optionGroup, unitCount);
    std::unique_ptr<encoder::BlockWriter> blockWriter =
        builder.makeBlockWriter(std::make_unique<NBufferedPageLayout>(pages));
    HeadEncoderSetup setup;
    // The renderer has to be made before the strategy, because the move below empties blockWriter
    // and dereferencing it afterwards would be undefined. Moving the pointer leaves the writer at
    // the same address, so references to it hold for as long as its new owner keeps it.
    setup.tileRenderer = builder.makeRenderer(
        *blockWriter, head_encoder_assembly::pageCountOf(pages), tileSplitting);
    setup.videoStreamStrategy =
        std::make_unique<encoder::PexaVideoStreamStrategy>(std::move(blockWriter));
    // Taken after makeRenderer, which reads the option group again, so the policy follows the same
    // reading as the choice of encoders.
    setup.qualityPolicy = encoder::createStreamQualityPolicy(builder.options().cyclingQualities);
    return setup;
}

HeadEncoderSetup
createKorrenHeadEncoderSetup(encoder::IBufferSinkWriter& writer,
                             const sys::option::MultiOption* optionGroup, std::uint8_t unitCount,
                             const PageLayoutParameters& pages,
                             const encoder::ExternalEncoderFactory& externalEncoderFactory) {
    // The factory goes to the builder because this family can add an external encoder to its
    // renderer.
    KorrenHeadEncoderBuilder builder(writer, optionGroup, unitCount, externalEncoderFactory);
    std::unique_ptr<encoder::BlockWriter> blockWriter =
        builder.makeBlockWriter(std::make_unique<NBufferedPageLayout>(pages));
    HeadEncoderSetup setup;
    setup.tileRenderer =
        builder.makeRenderer(*blockWriter, head_encoder_assembly::pageCountOf(pages));
    // Takes over the writer, so the renderer above must already have been made from it.
    setup.videoStreamStrategy =
        std::make_unique<encoder::KorrenVideoStreamStrategy>(std::move(blockWriter));
    setup.qualityPolicy = encoder::createStreamQualityPolicy(builder.options().cyclingQualities);
    return setup;
}

HeadEncoderSetup createTindleHeadEncoderSetup(encoder::IBufferSinkWriter& writer,
                                              encoder::IfbAddressCalculator& store,
                                              std::uint8_t unitCount,
                                              const PageLayoutParameters& pages) {
    // No option group is involved in this chain: encoder choice, profile and quality policy are
    // fixed for the family.
    TindleHeadEncoderBuilder builder(writer, store, unitCount);
    std::unique_ptr<encoder::BlockWriter> blockWriter =
        builder.makeBlockWriter(std::make_unique<NBufferedPageLayout>(pages));
    HeadEncoderSetup setup;
    setup.tileRenderer =
        builder.makeRenderer(*blockWriter, head_encoder_assembly::pageCountOf(pages));
    // The strategy gets the same store that the builder was given for its blocks.
    setup.videoStreamStrategy = encoder::createVideoStreamStrategy(std::move(blockWriter), store);
    setup.qualityPolicy = encoder::createTindleQualityPolicy();
    return setup;
}

} // namespace vx::nazo::vx3::device
