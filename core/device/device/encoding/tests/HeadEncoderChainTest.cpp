// Whole encoder chains of the three chip families, as the head set-ups assemble them: a damaged
// surface goes through the renderer, the tile-group encoders and the block writer, and the blocks
// written are decoded by the independent adapter model into the picture.

#include "core/device/device/encoding/HeadEncoderAssembly.h"
#include "core/device/device/encoding/HeadEncoderBuilder.h"
#include "core/encoder/framestore/IfbAddressCalculator.h"
#include "core/encoder/profile/Profile.h"
#include "core/encoder/tests/AssertScope.h"
#include "core/encoder/tests/RecordingBufferSinkWriter.h"
#include "core/encoder/threaded/ExternalEncoder.h"
#include "core/pixel/surface/SurfaceFactory.h"
#include "core/sys/option/MultiOption.h"
#include "tools/streamdecode/DecodedFrameStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace vx::nazo::vx3::device {
namespace {

using sys::geometry::RectL;
using sys::geometry::Transform;

constexpr int kWidth = 256;
constexpr int kHeight = 64;

// A picture with detail in every tile: a diagonal gradient with a grid of darker lines.
struct SourcePicture {
    alignas(64) std::uint32_t words[kWidth * kHeight] = {};
    SourcePicture() {
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t r = (x + y) & 0xFF;
                const std::uint32_t g = (x % 13 == 0 || y % 7 == 0) ? 30 : 200;
                const std::uint32_t b = (4 * y) & 0xFF;
                words[y * kWidth + x] = (r << 16) | (g << 8) | b;
            }
    }
    std::array<std::uint8_t, 3> at(int x, int y) const {
        const std::uint32_t w = words[y * kWidth + x];
        return {static_cast<std::uint8_t>(w >> 16), static_cast<std::uint8_t>(w >> 8),
                static_cast<std::uint8_t>(w)};
    }
};

enum class Family { Pexa, Korren, Tindle };

struct HeadChain {
    explicit HeadChain(Family family, const sys::option::MultiOption* group = nullptr,
                       bool tileSplitting = false, std::uint32_t pages = 0)
        : writer(1 << 16), store(encoder::createIfbAddressCalculator(0x300000)) {
        switch (family) {
        case Family::Pexa:
            setup = createPexaHeadEncoderSetup(
                writer, group, 4, PageLayoutParameters(pages ? pages : 2, 0x200000, 0, 0),
                tileSplitting);
            break;
        case Family::Korren:
            setup = createKorrenHeadEncoderSetup(
                writer, group, 4, PageLayoutParameters(2, 0x200000, 4096, 16384), externals);
            break;
        case Family::Tindle:
            setup = createTindleHeadEncoderSetup(
                writer, *store, 8, PageLayoutParameters(pages ? pages : 1, 0x200000, 0, 0));
            break;
        }
        source =
            sys::createSurface(reinterpret_cast<const std::uint8_t*>(picture.words), 4 * kWidth,
                               kWidth, kHeight, sys::FourCC("XRGB"), Transform::identity());
        encoder::TGRenderer& renderer = *setup.tileRenderer;
        renderer.setTransform({0, 0, kWidth, kHeight}, {0, 0, kWidth, kHeight}, 0);
        encoder::SourceLayout layout;
        layout.map.reset({0, 0, kWidth, kHeight}, 0);
        layout.size = {kWidth, kHeight};
        renderer.setSourceLayout(layout);
        renderer.configure({0, 0, kWidth, kHeight}, {kWidth, kHeight}, {});
        renderer.setSource(0, source.get());
        setup.videoStreamStrategy->start();
    }

    // The head's frame shows the top left `width` x `height` pixels of the surface, as after a
    // mode change; the next frame is coded whole.
    void setFrameSize(int width, int height) {
        frameSize = {width, height};
        setup.tileRenderer->configure({0, 0, width, height}, {width, height}, {});
    }

    // One frame of the whole surface damaged (or only `region`), coded at `quality`; `reset`
    // starts it on an emptied store, as the device window asks for with a whole frame.
    void frame(std::uint32_t id, std::uint8_t quality, std::optional<RectL> region = {},
               bool reset = false, std::optional<std::uint8_t> healQuality = {}) {
        const RectL whole{0, 0, frameSize.width, frameSize.height};
        sys::DamageMap damage;
        damage.reset(whole, {region ? sys::DamageCell::Clean : sys::DamageCell::Damaged, 0, 0});
        if (region)
            damage.paint(*region, {sys::DamageCell::Damaged, 0, 0});
        encoder::TGRenderer& renderer = *setup.tileRenderer;
        renderer.addDamage(damage, healQuality.value_or(quality), quality);
        std::vector<std::uint8_t> qualities;
        for (const auto& [q, area] : renderer.plannedQualityAreas())
            qualities.push_back(q);
        setup.videoStreamStrategy->beginFrame(id,
                                              {static_cast<std::uint32_t>(frameSize.width),
                                               static_cast<std::uint32_t>(frameSize.height)},
                                              qualities, reset);
        renderer.render();
        setup.videoStreamStrategy->endFrame(id, false);
    }

    struct Error {
        int largest = 256;
        double mean = 256;
    };

    // How far what the adapter shows after everything written so far departs from the source,
    // per colour component.
    Error error(encoder::test::DecodedFrameStore& adapter) const {
        adapter.applyAll(writer.blockBytes());
        const encoder::test::Picture& shown = adapter.picture();
        Error e;
        if (shown.width < kWidth || shown.height < kHeight)
            return e;
        e.largest = 0;
        double sum = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const auto want = picture.at(x, y);
                const auto got = shown.at(x, y);
                for (int k = 0; k < 3; ++k) {
                    const int d = std::abs(int{want[k]} - int{got[k]});
                    e.largest = std::max(e.largest, d);
                    sum += d;
                }
            }
        e.mean = sum / (3.0 * kWidth * kHeight);
        return e;
    }

    encoder::PixelSize frameSize{kWidth, kHeight};
    encoder::test::AssertScope asserts;
    encoder::test::RecordingBufferSinkWriter writer;
    encoder::NullExternalEncoderFactory externals;
    std::unique_ptr<encoder::IfbAddressCalculator> store;
    SourcePicture picture;
    std::unique_ptr<sys::Surface> source;
    HeadEncoderSetup setup;
};

TEST(HeadEncoderChain, ADamagedSurfaceReachesTheAdapterAsItsPicture) {
    for (const Family family : {Family::Pexa, Family::Korren, Family::Tindle}) {
        HeadChain chain(family);
        chain.frame(1, 255);
        encoder::test::DecodedFrameStore adapter;
        HeadChain::Error e;
        ASSERT_NO_THROW(e = chain.error(adapter)) << int(family);
        EXPECT_LE(e.largest, 12) << int(family);
        EXPECT_LT(e.mean, 1.5) << int(family);
        EXPECT_NE(adapter.tilesDrawn(), 0u) << int(family);
        EXPECT_EQ(chain.asserts.count(), 0u) << int(family);
    }
}

TEST(HeadEncoderChain, VX3EncoderChoosesTheTileGroupEncodersOfPageDrawingHeads) {
    const struct {
        Family family;
        std::int32_t encoder;
        bool uncompressed;
    } cases[] = {
        {Family::Pexa, 2, true},
        {Family::Pexa, 3, false},
        {Family::Korren, 2, true},
        // The external encoder of this system codes nothing: the head keeps the RCT and RGB
        // encoders instead of showing nothing.
        {Family::Korren, 3, false},
        {Family::Korren, 1, false},
    };
    for (const auto& c : cases) {
        sys::option::Composite group("QualitySettings", "");
        group.add(sys::option::Int("VX3Encoder", 0, "", ""));
        group.getInt("VX3Encoder")->set(c.encoder);
        HeadChain chain(c.family, &group);
        chain.frame(1, 255);
        encoder::test::DecodedFrameStore adapter;
        HeadChain::Error e;
        ASSERT_NO_THROW(e = chain.error(adapter)) << int(c.family) << " " << c.encoder;
        EXPECT_EQ(adapter.rectsDrawn() == 0, !c.uncompressed) << int(c.family) << " " << c.encoder;
        EXPECT_EQ(adapter.tilesDrawn() == 0, c.uncompressed) << int(c.family) << " " << c.encoder;
        EXPECT_LE(e.largest, c.uncompressed ? 0 : 12) << int(c.family) << " " << c.encoder;
    }
}

TEST(HeadEncoderChain, TileSplittingHealsTheFollowingPagesWithTileCommands) {
    for (const bool splitting : {false, true}) {
        HeadChain chain(Family::Pexa, nullptr, splitting);
        chain.frame(1, 255);
        // The second of the two pages: coded again, or split into tile commands.
        chain.frame(2, 255, RectL{0, 0, 64, 16});
        encoder::test::BlockStreamDecoder adapter;
        adapter.applyAll(chain.writer.blockBytes());
        EXPECT_EQ(adapter.tileCommands.empty(), !splitting) << splitting;
    }
}

TEST(HeadEncoderChain, AFrameStoreHeadHandsTheFrameOverWithItsTableAndCompletesIt) {
    struct Completed final : sys::EventTemplate<encoder::FrameCompleteEvent>::Handler {
        void handle(const sys::EventTemplate<encoder::FrameCompleteEvent>::Source*,
                    const encoder::FrameCompleteEvent& event) override {
            frames.push_back(event.frameId);
        }
        std::vector<std::uint32_t> frames;
    } completed;
    HeadChain chain(Family::Tindle);
    chain.setup.videoStreamStrategy->addHandler(&completed);
    chain.frame(5, 128);
    chain.setup.videoStreamStrategy->removeHandler(&completed);
    EXPECT_EQ(completed.frames, (std::vector<std::uint32_t>{5}));
    EXPECT_FALSE(chain.setup.videoStreamStrategy->conformance().overrun);
    encoder::test::BlockStreamDecoder adapter;
    adapter.applyAll(chain.writer.blockBytes());
    ASSERT_EQ(adapter.frameTables.size(), 1u);
    EXPECT_FALSE(adapter.storeAddresses.empty());
}

TEST(HeadEncoderChain, AFrameStoreHeadShowsEveryFrameAcrossAModeChange) {
    // Sizes in pixels: 4 x 2 tiles, then fewer (2 x 1), more (4 x 4) and a grid whose rows and
    // columns both change (3 x 3).
    const encoder::PixelSize sizes[] = {{256, 32}, {128, 16}, {256, 64}, {190, 40}};
    HeadChain chain(Family::Tindle, nullptr, false, 3);
    std::uint32_t id = 0;
    std::size_t shown = 0;
    for (const encoder::PixelSize& size : sizes) {
        chain.setFrameSize(size.width, size.height);
        for (int n = 0; n < 5; ++n) {
            ++id;
            SCOPED_TRACE(testing::Message()
                         << "frame " << id << " at " << size.width << " x " << size.height);
            // The first frame of a mode is whole and starts on an emptied store.
            chain.frame(id, 200, n == 0 ? std::nullopt : std::optional<RectL>({0, 0, 64, 16}),
                        n == 0);
            EXPECT_FALSE(chain.setup.videoStreamStrategy->conformance().overrun);
            encoder::test::BlockStreamDecoder adapter;
            adapter.applyAll(chain.writer.blockBytes());
            EXPECT_EQ(adapter.frameTables.size(), ++shown);
        }
    }
    EXPECT_EQ(chain.asserts.count(), 0u);
}

TEST(HeadEncoderChain, AFrameStoreHeadShowsHalfResolutionFrames) {
    HeadChain chain(Family::Tindle, nullptr, false, 3);
    chain.frame(1, 200);
    // A source of half the frame's size, drawn at twice its size: the frame is coded at half
    // resolution, on a grid of its own.
    const auto half =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(chain.picture.words), 4 * kWidth,
                           kWidth / 2, kHeight / 2, sys::FourCC("XRGB"), Transform::scaling(2, 2));
    chain.setup.tileRenderer->setSource(0, half.get());
    for (std::uint32_t id = 2; id <= 7; ++id) {
        SCOPED_TRACE(testing::Message() << "frame " << id);
        chain.frame(id, 200, id == 2 ? std::nullopt : std::optional<RectL>({0, 0, 128, 32}));
        EXPECT_FALSE(chain.setup.videoStreamStrategy->conformance().overrun);
        encoder::test::BlockStreamDecoder adapter;
        adapter.applyAll(chain.writer.blockBytes());
        EXPECT_EQ(adapter.frameTables.size(), id);
    }
    EXPECT_EQ(chain.asserts.count(), 0u);
}

TEST(HeadEncoderChain, AFrameNeverPlansMoreQualitiesThanTheHeadHasTableSlots) {
    // The head of 4 slots and 3 pages, its frame and heal qualities moving every frame as the
    // quality policy moves them, on regions that move too: every frame is still coded.
    HeadChain chain(Family::Pexa, nullptr, false, 3);
    for (std::uint32_t id = 1; id <= 100; ++id) {
        SCOPED_TRACE(testing::Message() << "frame " << id);
        const int at = static_cast<int>(id % 4) * 64;
        const auto quality = static_cast<std::uint8_t>(40 + id * 37 % 200);
        const auto heal = static_cast<std::uint8_t>(255 - id * 13 % 60);
        ASSERT_NO_THROW(chain.frame(id, quality, RectL{at, static_cast<int>(id % 3) * 16, 64, 16},
                                    false, heal));
    }
    EXPECT_EQ(chain.asserts.count(), 0u);
}

TEST(HeadEncoderBuilder, ChoosesTheProfileAndBlockFormatOfTheFamily) {
    encoder::test::AssertScope asserts;
    encoder::test::RecordingBufferSinkWriter writer;
    const PexaHeadEncoderBuilder defaults(writer, nullptr, 4);
    EXPECT_EQ(defaults.profile()->stepTables().size(), 256u);
    EXPECT_EQ(defaults.blockFormat().minor, 1);
    EXPECT_EQ(defaults.options().encoderKind, 0);

    sys::option::Composite group("QualitySettings", "");
    group.add(sys::option::Int("VX3FixedQuality", -1, "", ""));
    group.getInt("VX3FixedQuality")->set(0);
    const KorrenHeadEncoderBuilder fixed(writer, &group, 4, encoder::NullExternalEncoderFactory());
    EXPECT_EQ(fixed.profile()->stepTables().size(), 1u);
    EXPECT_EQ(fixed.blockFormat().minor, 3);
    // Only the low 8 bits name the quality.
    group.getInt("VX3FixedQuality")->set(256 + 7);
    EXPECT_EQ(profileFor(readEncoderOptions(&group))->stepTables().size(), 1u);

    const auto store = encoder::createIfbAddressCalculator(0x300000);
    const TindleHeadEncoderBuilder tindle(writer, *store, 8);
    EXPECT_EQ(tindle.profile()->stepTables().size(), 256u);
    EXPECT_EQ(tindle.blockFormat().minor, 2);

    // A head without table slots could load no quality and code nothing.
    EXPECT_THROW(PexaHeadEncoderBuilder(writer, nullptr, 0), std::invalid_argument);
    EXPECT_THROW(TindleHeadEncoderBuilder(writer, *store, 0), std::invalid_argument);
}

} // namespace
} // namespace vx::nazo::vx3::device
