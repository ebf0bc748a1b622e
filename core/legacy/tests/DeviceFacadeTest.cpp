/*
 * Tests the register layer and the drawing facade above it against a recording link instead of a
 * board. Calls on either one end up as bytes in the link, and replaying those bytes into an
 * adapter model shows the registers and memory a board would hold. Drawing is buffered, so a test
 * flushes before it looks at the link. Tests that care about one call clear the link first, which
 * drops the writes made during construction.
 */
#include "core/legacy/device/NazoImpl.h"
#include "core/legacy/device/NazoRawV2.h"
#include "core/legacy/tests/DescriptorLink.h"
#include "core/legacy/tests/ErrorCodeOf.h"
#include "core/legacy/tests/LegacyTestAccess.h"
#include "core/legacy/tests/decoder/AdapterModel.h"
#include "core/pixel/surface/SurfaceFactory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vx;
using namespace vx::nazo;
using vx::nazo::test::AdapterModel;
using vx::nazo::test::DescriptorLink;

namespace {

struct LayerBench {
    explicit LayerBench(NazoCapabilities capabilities = test::roomyCapabilities()) {
        auto owned = std::make_unique<DescriptorLink>(capabilities);
        // The register layer takes over the link, so this pointer is borrowed and lasts only as
        // long as raw does.
        link = owned.get();
        raw = std::make_unique<NazoRawV2>(std::move(owned));
    }
    // The model lives as long as the bench, so registers set by an earlier replay remain in it.
    std::map<std::uint8_t, std::uint8_t> registers() {
        link->replayInto(model);
        return model.registers();
    }
    DescriptorLink* link;
    std::unique_ptr<NazoRawV2> raw;
    AdapterModel model;
};

sys::VideoMode facadeMode(std::int32_t w, std::int32_t h, std::int32_t depth) {
    return sys::VideoMode(sys::VideoTiming(w, h, 60), depth);
}

} // namespace

TEST(RegisterLayer, ProgramsTheTimingBlockWithTheClockHighByteFirstByDefault) {
    for (const std::uint8_t bigEndian : {std::uint8_t{1}, std::uint8_t{0}}) {
        NazoCapabilities c = test::roomyCapabilities();
        c.bigEndianFrequency = bigEndian;
        LayerBench bench(c);
        bench.raw->setMode(facadeMode(640, 480, 16));
        const auto r = bench.registers();
        EXPECT_EQ(r.at(25), 0x01);
        EXPECT_EQ(r.at(26), 0x01);
        // The clock code 0x13AB is split over registers 27 and 28, and the capability swaps only
        // these two bytes.
        EXPECT_EQ(r.at(27), bigEndian ? 0x13 : 0xAB);
        EXPECT_EQ(r.at(28), bigEndian ? 0xAB : 0x13);
        EXPECT_EQ(r.at(0xFF), 0xFF) << "the latch closes the block";
    }
}

TEST(RegisterLayer, PolarityBoardsSwapTheSyncCodesAndClearTheFlags) {
    NazoCapabilities c = test::roomyCapabilities();
    c.syncPulsePolarity688 = 1;
    LayerBench bench(c);
    sys::VideoMode mode = facadeMode(640, 480, 16);
    mode.horizontal.syncNegative = 1;
    mode.vertical.syncNegative = 0;
    bench.raw->setMode(mode);
    const auto r = bench.registers();
    // On such a board the code for the end of the sync comes first, in registers 0x0B and 0x0C,
    // and the code for its start at 1 second. The sync flags 0x0C in register 0 stay clear
    // although the horizontal sync is negative.
    const std::uint16_t syncEnd = counterCode(11, mode.horizontal.syncWidth + 1u);
    EXPECT_EQ(r.at(0x0B) << 8 | r.at(0x0C), syncEnd);
    EXPECT_EQ(r.at(0x0D) << 8 | r.at(0x0E), counterCode(11, 1));
    EXPECT_EQ(r.at(0x00) & 0x0C, 0);
}

TEST(RegisterLayer, BlankingCodes) {
    LayerBench bench;
    const struct {
        BlankingMode mode;
        std::uint8_t code;
    } cases[] = {{6, 7}, {2, 0}, {1, 1}, {5, 5}, {0, 0}};
    // Modes 2 and 0 share the code 0, yet blankingMode must return the mode that was set, so the
    // layer cannot derive it from the register.
    for (const auto& c : cases) {
        bench.raw->setBlankingMode(c.mode);
        bench.raw->flush(true, false);
        EXPECT_EQ(bench.registers().at(0x1F), c.code) << int{c.mode};
        EXPECT_EQ(bench.raw->blankingMode(), c.mode);
    }
}

TEST(RegisterLayer, RefusesAShortDescriptorAndChecksModesIn64Bits) {
    auto shortLink = std::make_unique<DescriptorLink>(test::roomyCapabilities());
    // One byte less than the 30 the link normally answers with is enough for the constructor to
    // throw.
    shortLink->descriptorLength = 29;
    EXPECT_EQ(test::errorCodeOf([&] { NazoRawV2 raw(std::move(shortLink)); }), 7);

    NazoCapabilities c = test::roomyCapabilities();
    c.ramBandwidth = 2048; // 2048 x 2^20 does not fit 32 signed bits
    LayerBench bench(c);
    // The product is 2^31. Held in 32 signed bits it would turn negative and rule out even this
    // mode.
    EXPECT_TRUE(bench.raw->isModeSupported(facadeMode(640, 480, 16)));
    EXPECT_FALSE(bench.raw->isModeSupported(facadeMode(640, 480, 32)));
    c.maxWidth = 600;
    LayerBench narrow(c);
    EXPECT_FALSE(narrow.raw->isModeSupported(facadeMode(640, 480, 16)));
}

TEST(RegisterLayer, AConfigurableClockWithoutAMatchingConfigurationWritesNothing) {
    struct ClockLink : DescriptorLink {
        using DescriptorLink::DescriptorLink;
        bool hasConfigurableClock(std::int32_t) override { return true; }
        std::int32_t videoClock(std::int32_t) override { return -1; }
    };
    auto owned = std::make_unique<ClockLink>(test::roomyCapabilities());
    // The single configuration offers a clock of 65000, which does not match the 640 x 480 timing,
    // and the link answers -1 for its clock. No way remains to produce the timing.
    NazoConfiguration other;
    other.values.emplace("VideoClock", 65000);
    owned->configurations_.push_back(other);
    ClockLink* link = owned.get();
    NazoRawV2 raw(std::move(owned));
    // Drops what the constructor wrote, so the empty list below proves that setMode failed before
    // it sent its first byte.
    link->clear();
    EXPECT_THROW(raw.setMode(facadeMode(640, 480, 16)), sys::InternalError);
    EXPECT_TRUE(link->writes().empty());
    EXPECT_FALSE(raw.isModeSupported(facadeMode(640, 480, 16)));
}

TEST(RegisterLayer, EveryConfigurationWhoseClockFollowsTheTimingIsSelected) {
    struct ClockLink : DescriptorLink {
        using DescriptorLink::DescriptorLink;
        bool hasConfigurableClock(std::int32_t) override { return true; }
        std::int32_t videoClock(std::int32_t clock) override {
            // Calls with -1 are not recorded, so the list holds just the clock values that were
            // passed on.
            if (clock != -1)
                clocks.push_back(clock);
            return 5;
        }
        void selectConfiguration(std::int32_t index) override { selected.push_back(index); }
        std::vector<std::int32_t> selected;
        std::vector<std::int32_t> clocks;
    };
    auto owned = std::make_unique<ClockLink>(test::roomyCapabilities());
    for (const std::int32_t index : {3, 4, 7}) {
        NazoConfiguration configuration;
        configuration.index = index;
        // A VideoClock of 0 marks a clock that follows the timing. Configurations 3 and 7 have it
        // and are both selected, not just the first match; 4 has a fixed clock and is passed over.
        configuration.values.emplace("VideoClock", index == 4 ? 65000 : 0);
        owned->configurations_.push_back(configuration);
    }
    ClockLink* link = owned.get();
    NazoRawV2 raw(std::move(owned));
    raw.setMode(facadeMode(640, 480, 16));
    EXPECT_EQ(link->selected, (std::vector<std::int32_t>{3, 7}));
    EXPECT_EQ(link->clocks, (std::vector<std::int32_t>{0, 0}));
}

TEST(RegisterLayer, MoreThanOneEngineChannelDrawsOnTwoChannels) {
    for (const std::uint8_t channels : {std::uint8_t{2}, std::uint8_t{3}}) {
        NazoCapabilities c = test::roomyCapabilities();
        c.protoEngineChannels = channels;
        LayerBench bench(c);
        EXPECT_EQ(bench.raw->channelCount(), channels);
        bench.link->clear();
        // With more than one channel, a fill at this address has to put bytes on channel 1, and a
        // third channel must not change that.
        bench.raw->fill16(0x500000, 4, 0x1234);
        bench.raw->flush(false, false);
        EXPECT_FALSE(bench.link->bytesOf(1).empty()) << int{channels};
    }
}

TEST(RegisterLayer, CountsItsBytesAndWritesDirectlyOnAChannel) {
    LayerBench bench;
    const std::uint64_t before = bench.raw->bytesWritten();
    const std::uint8_t samples[3] = {1, 2, 3};
    bench.raw->draw8Span(0x100, 3, samples);
    bench.raw->flush(false, false);
    EXPECT_GT(bench.raw->bytesWritten(), before);
    bench.link->clear();
    const std::uint8_t direct[4] = {9, 8, 7, 6};
    // A direct write reaches the link without a flush and without command framing, so the four
    // bytes come back exactly as given.
    bench.raw->writeDirect(2, direct, sizeof direct);
    EXPECT_EQ(bench.link->bytesOf(2), (std::vector<std::uint8_t>{9, 8, 7, 6}));
    const std::uint8_t plane16[4] = {0x1F, 0xF8, 0xE0, 0x07};
    const std::uint8_t plane8[2] = {0xFF, 0x00};
    // Each pixel is joined from both planes and the pixels are combined by exclusive or. 0xF81F
    // with 0xFF gives 0xFF03FF, since the 8-bit sample supplies the low 3, 2 and 3 bits of red,
    // green and blue; 0x07E0 with 0x00 gives 0x00FC00.
    EXPECT_EQ(bench.raw->frameChecksum(2, 1, plane16, 4, plane8, 2), 0xFF03FFu ^ 0x00FC00u);
}

TEST(RegisterLayer, ABlankedBoardWhoseLinkIsBusyIsBlankedAgainAtAFlush) {
    struct BusyLink : DescriptorLink {
        using DescriptorLink::DescriptorLink;
        bool isIdle() override { return idle; }
        bool idle = true;
    };
    auto owned = std::make_unique<BusyLink>(test::roomyCapabilities());
    BusyLink* link = owned.get();
    NazoRawV2 raw(std::move(owned));
    raw.setBlankingMode(static_cast<BlankingMode>(7));
    // Removes the first write of the blanking register, so a count of 1 further down can only come
    // from a repeat at a flush.
    link->clear();
    raw.flush(true, false);
    AdapterModel idle;
    link->replayInto(idle);
    EXPECT_EQ(idle.registers().count(0x1F), 0u) << "an idle link needs nothing again";
    link->clear();
    link->idle = false;
    raw.flush(true, false);
    // A second model is needed, because a model keeps its registers and could not tell the two
    // flushes apart.
    AdapterModel busy;
    link->replayInto(busy);
    EXPECT_EQ(busy.registers().count(0x1F), 1u) << "the blanking register is written again";
}

TEST(Capabilities, TheScramblerDefaultsAreSetB) {
    const NazoCapabilities c;
    EXPECT_EQ(c.obType, 2);
    EXPECT_EQ(c.obTaps, scramblerSetB.taps);
    EXPECT_EQ(c.obLength, 9);
    EXPECT_EQ(c.obCycles, 3);
}

struct FacadeBench {
    explicit FacadeBench(NazoCapabilities capabilities = test::roomyCapabilities()) {
        auto owned = std::make_unique<DescriptorLink>(capabilities);
        link = owned.get();
        // The facade owns the register layer, which owns the link, so the pointer kept above is
        // valid only while the facade lives.
        facade = std::make_unique<NazoImpl>(std::make_unique<NazoRawV2>(std::move(owned)));
    }
    void replay() {
        // Without the flush, commands still in the writers' buffers would be missing from the
        // replay.
        facade->flush(true, true);
        link->replayInto(model);
    }
    DescriptorLink* link;
    std::unique_ptr<NazoImpl> facade;
    AdapterModel model;
};

TEST(DeviceFacade, WithoutARegisterLayerItIsRefused) {
    EXPECT_EQ(test::errorCodeOf([] { NazoImpl facade(nullptr); }), 5);
}

TEST(DeviceFacade, PagesOutsideTheLayoutAreRefused) {
    NazoCapabilities c = test::roomyCapabilities();
    // 0x100000 is 1048576 bytes. The 16-bit samples of one 640 x 480 page alone take 614400, so a
    // second page does not fit and page 0 is the only valid one.
    c.videoRamEnd = 0x100000;
    FacadeBench bench(c);
    EXPECT_EQ(bench.facade->pageCount(), 1);
    EXPECT_EQ(test::errorCodeOf([&] { bench.facade->setDrawPage(1); }), 6);
    EXPECT_EQ(test::errorCodeOf([&] { bench.facade->setDisplayPage(-1, 1); }), 6);
    FacadeBench roomy;
    // Sixteen megabytes would hold more pages of this size, but the facade stops at two.
    EXPECT_EQ(roomy.facade->pageCount(), 2);
    roomy.facade->setDrawPage(1);
    EXPECT_EQ(roomy.facade->drawPage(), 1);
}

TEST(DeviceFacade, SixteenBitSourcesAdvanceByTheirPitch) {
    FacadeBench bench;
    constexpr int width = 64, height = 8, pitchPixels = 100;
    std::vector<std::uint16_t> pixels(pitchPixels * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < pitchPixels; ++x)
            pixels[static_cast<std::size_t>(y * pitchPixels + x)] =
                static_cast<std::uint16_t>(x < width ? y * 1000 + x + 1 : 0xDEAD);
    auto surface = sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                      pitchPixels * 2, width, height, sys::FourCC("NM16"),
                                      sys::geometry::Transform::identity());
    ASSERT_TRUE(surface);
    bench.facade->drawSurface({0, 0, width, height}, *surface, 255);
    bench.replay();
    // The memory size has to equal videoRamEnd of roomyCapabilities, so that this layout is the
    // one the facade draws with.
    const BoardPageLayout layout = computeLayout(bench.facade->getMode(), 0x1000000);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ASSERT_EQ(bench.model.sampleAt(static_cast<std::uint32_t>(
                          layout.plane16Offset + y * layout.plane16Stride + 2 * x)),
                      pixels[static_cast<std::size_t>(y * pitchPixels + x)])
                << x << "," << y;
    // 64 x 8 = 512 pixels are counted; the padding is not.
    EXPECT_EQ(NazoImplTestAccess::pixelsDrawn(*bench.facade), std::uint64_t{width * height});
}

TEST(DeviceFacade, ADisabledCacheIsNeverTouchedAgain) {
    FacadeBench bench;
    bench.facade->enableCache();
    EXPECT_TRUE(NazoImplTestAccess::hasCache(*bench.facade));
    bench.facade->disableCache();
    EXPECT_FALSE(NazoImplTestAccess::hasCache(*bench.facade));
    std::vector<std::uint16_t> pixels(32 * 4, 0x1234);
    auto surface = sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), 64, 32,
                                      4, sys::FourCC("NM16"), sys::geometry::Transform::identity());
    // Drawing, filling and copying are each tried after the cache is gone, since each has to work
    // without it. Only a direct read of a cached sample throws.
    bench.facade->drawSurface({0, 0, 32, 4}, *surface, 255);
    bench.facade->fillRectRgb({0, 0, 16, 16}, 0x102030);
    bench.facade->copyRect({100, 100, 16, 16}, {0, 0}, -1);
    EXPECT_THROW(bench.facade->cache16(0, 0, 0), sys::InternalError);
    bench.replay();
}

TEST(DeviceFacade, TheDisplayedFrameIsComparedAtTheDevicesChecksumWidth) {
    FacadeBench bench;
    bench.facade->enableCache();
    // One pixel is set in an otherwise black frame, so the host's checksum is that pixel's value
    // 0xF8FCF8, whose low 16 bits are 0xFCF8.
    bench.facade->fillRectRgb({0, 0, 1, 1}, 0xF8FCF8);
    std::uint32_t host = 0, device = 0;
    bench.link->checksum = 0xFCF8;
    EXPECT_TRUE(bench.facade->verifyDisplayedFrame(host, device));
    EXPECT_EQ(host, 0xFCF8u) << "a 16-bit device is compared with 16 bits of the host's sum";
    bench.link->checksum = 0xFCF9;
    EXPECT_FALSE(bench.facade->verifyDisplayedFrame(host, device));
    FacadeBench uncached;
    // The host's side of the comparison comes from the cache, so without one the call fails with
    // code 6.
    EXPECT_EQ(test::errorCodeOf([&] { uncached.facade->verifyDisplayedFrame(host, device); }), 6);
}

TEST(DeviceFacade, OverlappingCopiesInThePageMatchACopyThroughABuffer) {
    FacadeBench bench;
    bench.facade->enableCache();
    for (int y = 0; y < 8; ++y)
        bench.facade->fillRect565({0, y, 8, 1}, static_cast<std::uint16_t>(0x0841 * (y + 1)));
    // Moves rows 0 to 6 down by one within the same page. Row y first holds 0x0841 x (y + 1) and
    // must end up with the 0x0841 x y of the row above it. A plain copy from top to bottom would
    // read rows it had just overwritten and spread row 0 over the whole area.
    bench.facade->copyRect({0, 1, 8, 7}, {0, 0}, -1);
    bench.replay();
    const BoardPageLayout layout = computeLayout(bench.facade->getMode(), 0x1000000);
    for (int y = 1; y < 8; ++y)
        EXPECT_EQ(bench.model.sampleAt(
                      static_cast<std::uint32_t>(layout.plane16Offset + y * layout.plane16Stride)),
                  0x0841 * y)
            << y;
    // 8 columns x 7 rows = 56 pixels.
    EXPECT_EQ(NazoImplTestAccess::pixelsCopied(*bench.facade), 56u);
}

TEST(DeviceFacade, AVerticalEnlargementSendsEachSourceRowOnceAndRepeatsItOnTheAdapter) {
    FacadeBench bench;
    constexpr int width = 64, height = 8;
    std::vector<std::uint32_t> pixels(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint32_t>((x * 4) << 16 | (y * 30) << 8 | (x + y) * 3);
    auto surface =
        sys::createSurface(reinterpret_cast<const std::uint8_t*>(pixels.data()), width * 4, width,
                           height, sys::FourCC("XRGB"), sys::geometry::Transform::scaling(1, 2));
    ASSERT_TRUE(surface);
    bench.facade->drawSurface({0, 0, width, 2 * height}, *surface, 255);
    bench.facade->flush(true, true);
    std::size_t copies = 0;
    for (const auto& [channel, bytes] : bench.link->writes())
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            copies += bytes[i] == 0xAF && bytes[i + 1] == 0x6A ? 1 : 0;
    EXPECT_GE(copies, std::size_t{height}) << "every second row is an adapter-side copy";
    bench.replay();
    const BoardPageLayout layout = computeLayout(bench.facade->getMode(), 0x1000000);
    for (int y = 0; y < 2 * height; ++y)
        for (int x = 0; x < width; ++x) {
            // Output rows 2k and 2k + 1 both come from source row k.
            const std::uint32_t p = pixels[static_cast<std::size_t>((y / 2) * width + x)];
            // Keeps the top 5, 6 and 5 bits of red, green and blue. At x = 63, y = 0 the source
            // has red 252, green 0 and blue 189, which become 31, 0 and 23, or 0xF817.
            const auto expected = static_cast<std::uint16_t>(
                ((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
            ASSERT_EQ(bench.model.sampleAt(static_cast<std::uint32_t>(
                          layout.plane16Offset + y * layout.plane16Stride + 2 * x)),
                      expected)
                << x << "," << y;
        }
}
