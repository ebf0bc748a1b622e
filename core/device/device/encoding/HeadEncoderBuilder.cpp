/*
 * Creates the block writer and the tile-group renderer of a head. The base builder holds what both
 * need, namely the profile, table selector and block factory, and each family's builder supplies
 * its own constructor values and its list of encoder kinds. A caller first asks for the block
 * writer and then passes it to makeRenderer, which ends in the common assemble step. The Pexa and
 * Korren builders read their options at construction and again for each renderer, but the profile
 * stays as first chosen.
 */
#include "core/device/device/encoding/HeadEncoderBuilder.h"

#include "core/encoder/blocks/TileSplitter.h"
#include "core/encoder/groups/TileGroupMapper.h"
#include "core/encoder/pipeline/EncoderPipelineBuilder.h"
#include "core/encoder/profile/BlockWriterSwitches.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/profile/TsTableSelector.h"
#include "core/encoder/render/TGRendererForms.h"
#include "core/encoder/threaded/ExternalEncoder.h"
#include "core/manager/PageLayout.h"

#include <stdexcept>

namespace vx::nazo::vx3::device {

namespace head_encoder_builder {
// The encoder's variant numbers of the families.
std::int32_t variantOf(ChipFamily family) {
    // There is no default case; a value outside the enumeration falls through to the throw.
    switch (family) {
    case ChipFamily::Pexa:
        return 0;
    case ChipFamily::Tindle:
        return 1;
    case ChipFamily::Korren:
        return 2;
    }
    throw std::invalid_argument("unknown chip family");
}

bool externalEncoderCodes(const encoder::ExternalEncoderFactory& factory) {
    // Creates an encoder just to ask whether it has a buffer for coded elements, and drops it on
    // return. A factory that yields null counts as one that codes nothing.
    const std::unique_ptr<encoder::ExternalEncoder> probe = factory.create();
    return probe != nullptr && probe->codedElements().base != nullptr;
}
} // namespace head_encoder_builder

std::shared_ptr<encoder::Profile> profileFor(const EncoderOptions& options) {
    // Zero is a real quality, so only negative values select the profile with all qualities.
    // Larger numbers keep their low 8 bits: 300 becomes 44 and 256 becomes 0.
    if (options.fixedQuality >= 0)
        return encoder::createFixedQualityProfile(
            static_cast<std::uint8_t>(options.fixedQuality & 0xFF));
    return encoder::createAllQualitiesProfile();
}

// The selector is built from profile_ because the profile parameter has been moved from by then.
// The writer is held by reference, and the store and the external factory may be null.
HeadEncoderBuilder::HeadEncoderBuilder(
    ChipFamily family, encoder::IBufferSinkWriter& writer,
    std::shared_ptr<encoder::Profile> profile, std::uint8_t unitCount, bool sendNullBlocks,
    bool wrapInStoreBlocks, encoder::IfbAddressCalculator* store, std::uint8_t presentFlag,
    const encoder::ExternalEncoderFactory* externalEncoderFactory)
    : Identity("HeadEncoderBuilder", {}, nullptr), Logged("HeadEncoderBuilder"), family_(family),
      profile_(std::move(profile)), writer_(writer),
      tableSelector_(encoder::createTsTableSelector(*profile_, unitCount)),
      blockWriterFactory_(writer, sendNullBlocks, wrapInStoreBlocks, store),
      presentFlag_(presentFlag), externalEncoderFactory_(externalEncoderFactory),
      unitCount_(unitCount) {
    if (unitCount == 0)
        throw std::invalid_argument("a head needs at least one table slot; it was given 0 units");
}

HeadEncoderBuilder::~HeadEncoderBuilder() = default;

encoder::StreamVersion HeadEncoderBuilder::blockFormat() const {
    switch (family_) {
    case ChipFamily::Pexa:
        return {4, 1};
    case ChipFamily::Tindle:
        return {4, 2};
    // Korren takes the return after the switch, which also gives the function a result on every
    // path.
    case ChipFamily::Korren:
        break;
    }
    return {4, 3};
}

std::unique_ptr<encoder::BlockWriter>
HeadEncoderBuilder::makeBlockWriter(std::unique_ptr<PageLayout> pageLayout) const {
    // The writer takes ownership of the page layout. It gets the same profile, table selector and
    // block factory that assemble gives to the pipeline, so writer and renderer should come from
    // the same builder.
    return encoder::createBlockWriter(writer_, *profile_, blockWriterFactory_,
                                      std::move(pageLayout), tableSelector_, blockFormat(),
                                      presentFlag_);
}

std::unique_ptr<encoder::TGRenderer> HeadEncoderBuilder::assemble(encoder::BlockWriter& blockWriter,
                                                                  const std::vector<int>& kinds,
                                                                  bool tileSplitting,
                                                                  std::int32_t pageCount) const {
    // Only Korren passes its external factory on; the other families give the pipeline null.
    encoder::EncoderPipelineBuilder pipeline(
        head_encoder_builder::variantOf(family_), profile_, blockWriter, blockWriterFactory_,
        tableSelector_, writer_, family_ == ChipFamily::Korren ? externalEncoderFactory_ : nullptr);
    // Stays null without tile splitting, and the renderer is then created with no splitter.
    std::unique_ptr<encoder::TileSplitter> healing;
    if (tileSplitting)
        healing = encoder::createTileSplitter(blockWriterFactory_);
    auto policy = std::make_unique<encoder::ForceHealingOnEmptyRender>(pageCount);
    // Captures the local pipeline by reference, so the mapper must not be kept beyond this call.
    const auto mapper = [&pipeline](int kind) {
        return encoder::createPplTileGroupEncoder(pipeline, kind);
    };
    std::unique_ptr<encoder::TGRenderer> renderer;
    // The number of kinds picks the overload, and their order in the list fixes each encoder's
    // position. C++ does not fix the order in which the arguments are evaluated, so the encoders
    // may be created in a different order. Only one case runs, so healing and policy are moved
    // once.
    switch (kinds.size()) {
    case 1:
        renderer = encoder::createTGRenderer(profile_, mapper(kinds[0]), std::move(healing),
                                             pageCount, std::move(policy));
        break;
    case 2:
        renderer = encoder::createTGRenderer(profile_, mapper(kinds[0]), mapper(kinds[1]),
                                             std::move(healing), pageCount, std::move(policy));
        break;
    case 3:
        renderer = encoder::createTGRenderer(profile_, mapper(kinds[0]), mapper(kinds[1]),
                                             mapper(kinds[2]), std::move(healing), pageCount,
                                             std::move(policy));
        break;
    default:
        throw std::invalid_argument("a head's renderer has one to three tile-group encoders");
    }
    // The same count sized the table selector in the constructor, which keeps the renderer's
    // quality slots in step with the head's table slots.
    renderer->setQualitySlots(unitCount_);
    return renderer;
}

// Delegates so that the options are already read when the base is constructed, since the base
// needs a profile derived from them.
PexaHeadEncoderBuilder::PexaHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                                               const sys::option::MultiOption* optionGroup,
                                               std::uint8_t unitCount)
    : PexaHeadEncoderBuilder(writer, optionGroup, unitCount, readEncoderOptions(optionGroup),
                             encoder::readBlockWriterOptions(optionGroup)) {}

// The base is initialised before options_, so profileFor sees the options before they are moved.
// This family has no store and no external encoder, and its present flag is 1.
PexaHeadEncoderBuilder::PexaHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                                               const sys::option::MultiOption* optionGroup,
                                               std::uint8_t unitCount, EncoderOptions options,
                                               encoder::BlockWriterSwitches switches)
    : Identity("PexaHeadEncoderBuilder", {}, nullptr),
      HeadEncoderBuilder(ChipFamily::Pexa, writer, profileFor(options), unitCount,
                         switches.sendNullBlocks, switches.wrapDataAndControlBlocksInStoreBlocks,
                         nullptr, 1, nullptr),
      optionGroup_(optionGroup), options_(std::move(options)) {}

std::unique_ptr<encoder::TGRenderer>
PexaHeadEncoderBuilder::makeRenderer(encoder::BlockWriter& blockWriter, std::int32_t pageCount,
                                     bool tileSplitting) {
    // Picks up changes to the encoder kind and the cycling qualities since construction. A changed
    // fixed quality has no effect on profile_, which was chosen in the constructor.
    options_ = readEncoderOptions(optionGroup_);
    // Kind 2 uses a single encoder and ignores tileSplitting; other values use the pair below and
    // honour it.
    if (options_.encoderKind == 2)
        return assemble(blockWriter, {0}, false, pageCount);
    return assemble(blockWriter, {1, 2}, tileSplitting, pageCount);
}

KorrenHeadEncoderBuilder::KorrenHeadEncoderBuilder(
    encoder::IBufferSinkWriter& writer, const sys::option::MultiOption* optionGroup,
    std::uint8_t unitCount, const encoder::ExternalEncoderFactory& externalEncoderFactory)
    : KorrenHeadEncoderBuilder(writer, optionGroup, unitCount, externalEncoderFactory,
                               readEncoderOptions(optionGroup),
                               encoder::readBlockWriterOptions(optionGroup)) {}

// Differs from the Pexa set-up in its present flag of 0 and in the external factory. That factory
// goes to the base for the pipeline and is also kept as a reference for the check in makeRenderer,
// so it must outlive the builder.
KorrenHeadEncoderBuilder::KorrenHeadEncoderBuilder(
    encoder::IBufferSinkWriter& writer, const sys::option::MultiOption* optionGroup,
    std::uint8_t unitCount, const encoder::ExternalEncoderFactory& externalEncoderFactory,
    EncoderOptions options, encoder::BlockWriterSwitches switches)
    : Identity("KorrenHeadEncoderBuilder", {}, nullptr),
      HeadEncoderBuilder(ChipFamily::Korren, writer, profileFor(options), unitCount,
                         switches.sendNullBlocks, switches.wrapDataAndControlBlocksInStoreBlocks,
                         nullptr, 0, &externalEncoderFactory),
      optionGroup_(optionGroup), options_(std::move(options)), externals_(externalEncoderFactory) {}

std::unique_ptr<encoder::TGRenderer>
KorrenHeadEncoderBuilder::makeRenderer(encoder::BlockWriter& blockWriter, std::int32_t pageCount) {
    options_ = readEncoderOptions(optionGroup_);
    if (options_.encoderKind == 2)
        return assemble(blockWriter, {0}, false, pageCount);
    // The factory is probed for each renderer asked for with kind 3. If the probe has a coded
    // buffer, the external encoder becomes the third beside the usual two; if not, the error is
    // logged and control falls through to the pair.
    if (options_.encoderKind == 3) {
        if (head_encoder_builder::externalEncoderCodes(externals_))
            return assemble(blockWriter, {1, 2, 3}, false, pageCount);
        // A renderer preferring it would leave the head blank.
        VX_LOG(sys::Logger::Error) << "\"VX3Encoder\" 3 asks for the external encoder, which "
                                      "codes nothing here; the head uses the RCT and RGB encoders";
    }
    // Also serves the default kind 0 and values that have no case of their own.
    return assemble(blockWriter, {1, 2}, false, pageCount);
}

// Takes no option group: the profile covers all qualities, null blocks are not sent, and blocks
// are wrapped in store blocks that use the given store. The store is kept by address and must
// outlive the builder.
TindleHeadEncoderBuilder::TindleHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                                                   encoder::IfbAddressCalculator& store,
                                                   std::uint8_t unitCount)
    : Identity("TindleHeadEncoderBuilder", {}, nullptr),
      HeadEncoderBuilder(ChipFamily::Tindle, writer, encoder::createAllQualitiesProfile(),
                         unitCount, false, true, &store, 1, nullptr) {}

std::unique_ptr<encoder::TGRenderer>
TindleHeadEncoderBuilder::makeRenderer(encoder::BlockWriter& blockWriter, std::int32_t pageCount) {
    // The encoder pair is fixed and there is no tile splitting.
    return assemble(blockWriter, {1, 2}, false, pageCount);
}

} // namespace vx::nazo::vx3::device
