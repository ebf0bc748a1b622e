#pragma once
// The per-head builders of the three chip families: each chooses the coding profile, the block
// writer's switches and stream version, and the tile-group encoders behind the head's renderer,
// and assembles them with the encoder's factories. A builder lives only while its head is set
// up; what it makes does not refer back to it.

#include "core/device/device/ChipFamily.h"
#include "core/device/device/encoding/EncoderOptions.h"
#include "core/encoder/blocks/BlockWriter.h"
#include "core/encoder/blocks/DefaultBlockWriterFactory.h"
#include "core/encoder/profile/BlockWriterSwitches.h"
#include "core/encoder/render/TGRenderer.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::nazo {
class PageLayout;
}

namespace vx::sys::option {
class MultiOption;
}

namespace vx::nazo::vx3::encoder {
class ExternalEncoderFactory;
class IBufferSinkWriter;
class IfbAddressCalculator;
class Profile;
class TsTableSelector;
} // namespace vx::nazo::vx3::encoder

namespace vx::nazo::vx3::device {

class HeadEncoderBuilder : public sys::Logger::Logged {
public:
    ~HeadEncoderBuilder() override;

    // The head's block writer over the page layout, which it owns from now on.
    std::unique_ptr<encoder::BlockWriter>
    makeBlockWriter(std::unique_ptr<PageLayout> pageLayout) const;

    ChipFamily family() const { return family_; }
    const std::shared_ptr<encoder::Profile>& profile() const { return profile_; }
    const std::shared_ptr<encoder::TsTableSelector>& tableSelector() const {
        return tableSelector_;
    }
    // Version 4, with the family as its minor number: 1 Pexa, 2 Tindle, 3 Korren.
    encoder::StreamVersion blockFormat() const;

protected:
    // The writer is not owned and outlives everything the builder makes; so does the store.
    HeadEncoderBuilder(ChipFamily family, encoder::IBufferSinkWriter& writer,
                       std::shared_ptr<encoder::Profile> profile, std::uint8_t unitCount,
                       bool sendNullBlocks, bool wrapInStoreBlocks,
                       encoder::IfbAddressCalculator* store, std::uint8_t presentFlag,
                       const encoder::ExternalEncoderFactory* externalEncoderFactory);

    // The renderer over the tile-group encoders of the kinds: one kind the one-encoder form,
    // {1, 2} the switching form, {1, 2, 3} the form that prefers kind 3.
    std::unique_ptr<encoder::TGRenderer> assemble(encoder::BlockWriter& blockWriter,
                                                  const std::vector<int>& kinds, bool tileSplitting,
                                                  std::int32_t pageCount) const;

private:
    ChipFamily family_;
    std::shared_ptr<encoder::Profile> profile_;
    encoder::IBufferSinkWriter& writer_;
    std::shared_ptr<encoder::TsTableSelector> tableSelector_;
    encoder::DefaultBlockWriterFactory blockWriterFactory_;
    std::uint8_t presentFlag_;
    const encoder::ExternalEncoderFactory* externalEncoderFactory_;
    // The head's table slots, which no frame's qualities outnumber.
    std::uint8_t unitCount_;
};

// The profile holding only the fixed quality when "VX3FixedQuality" is 0 or more (its low 8
// bits), else the profile of all 256 qualities.
std::shared_ptr<encoder::Profile> profileFor(const EncoderOptions& options);

class PexaHeadEncoderBuilder final : public HeadEncoderBuilder {
public:
    // The group may be null: every option then keeps its default.
    PexaHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                           const sys::option::MultiOption* optionGroup, std::uint8_t unitCount);

    // "VX3Encoder" 2: the uncompressed encoder alone; otherwise the RCT and RGB encoders, with
    // the tile splitter healing the following pages when the head asks for it.
    std::unique_ptr<encoder::TGRenderer> makeRenderer(encoder::BlockWriter& blockWriter,
                                                      std::int32_t pageCount, bool tileSplitting);

    const EncoderOptions& options() const { return options_; }

private:
    PexaHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                           const sys::option::MultiOption* optionGroup, std::uint8_t unitCount,
                           EncoderOptions options, encoder::BlockWriterSwitches switches);

    const sys::option::MultiOption* optionGroup_;
    EncoderOptions options_;
};

class KorrenHeadEncoderBuilder final : public HeadEncoderBuilder {
public:
    // The external encoder factory is not owned and outlives the head's renderer.
    KorrenHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                             const sys::option::MultiOption* optionGroup, std::uint8_t unitCount,
                             const encoder::ExternalEncoderFactory& externalEncoderFactory);

    // "VX3Encoder" 2: the uncompressed encoder alone; 3: the external encoder, preferred over
    // the RCT and RGB encoders, which are kept configured; otherwise the RCT and RGB encoders.
    // When the external encoder codes nothing, kind 3 is logged and left out.
    std::unique_ptr<encoder::TGRenderer> makeRenderer(encoder::BlockWriter& blockWriter,
                                                      std::int32_t pageCount);

    const EncoderOptions& options() const { return options_; }

private:
    KorrenHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                             const sys::option::MultiOption* optionGroup, std::uint8_t unitCount,
                             const encoder::ExternalEncoderFactory& externalEncoderFactory,
                             EncoderOptions options, encoder::BlockWriterSwitches switches);

    const sys::option::MultiOption* optionGroup_;
    EncoderOptions options_;
    const encoder::ExternalEncoderFactory& externals_;
};

class TindleHeadEncoderBuilder final : public HeadEncoderBuilder {
public:
    // Blocks go through the device's frame store, which outlives the head.
    TindleHeadEncoderBuilder(encoder::IBufferSinkWriter& writer,
                             encoder::IfbAddressCalculator& store, std::uint8_t unitCount);

    // The RCT and RGB encoders, whatever "VX3Encoder" says.
    std::unique_ptr<encoder::TGRenderer> makeRenderer(encoder::BlockWriter& blockWriter,
                                                      std::int32_t pageCount);
};

} // namespace vx::nazo::vx3::device
