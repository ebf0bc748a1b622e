/*
 * Checks how the adaptive two-plane mode trades picture quality for bytes. A fixture draws random
 * or flat rows through a mode with a pixel cache, and the tests compare the hex text of the
 * commands sent with the form expected at a given quality. The thresholds are tested first, then
 * the form they choose for the 8-bit plane, the repeating of whole rows, and the samples that the
 * cache lets the mode leave out.
 */
#include "core/legacy/render/AdaptiveRenderMode.h"
#include "core/legacy/render/RenderModeFactories.h"
#include "core/legacy/render/StdRenderMode168.h"
#include "core/legacy/tests/LegacyTestAccess.h"
#include "core/legacy/tests/LegacyTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace vx::nazo;
using namespace vx::nazo::test;

namespace adaptive_render_mode_test {

constexpr std::uint32_t address16 = 0x000000;
constexpr std::int32_t stride16 = 0x400;
constexpr std::uint32_t address8 = 0x008000;
constexpr std::int32_t stride8 = 0x200;
constexpr std::int32_t chunk = 64;
constexpr std::int32_t pirraFlags = 0x00;
constexpr std::int32_t dunmoFlags = 0x10;

struct AdaptiveFixture {
    explicit AdaptiveFixture(std::int32_t flags, std::uint8_t quality, unsigned seed = 1)
        : mode(createAdaptiveRenderMode(4, flags, bench.cache.data())) {
        mode->setQuality(quality);
        std::mt19937 random(seed);
        for (int i = 0; i < 3 * chunk; ++i) {
            // Samples run from 1 to 0xFFFE, so none equals a zero in the cache and would be left
            // out as unchanged. The 8-bit samples run from 1 to 0x92 and so never equal the
            // blanking value 0x94 either.
            p16.push_back(static_cast<std::uint16_t>(1 + random() % 0xFFFE));
            p8.push_back(static_cast<std::uint8_t>(1 + random() % 0x92));
        }
    }
    std::string span() {
        mode->drawSpan(address16, address8, chunk, p16.data(), p8.data(), bench.writer,
                       bench.writer);
        return hexText(bench.sent());
    }

    // Must stay declared before mode: the constructor passes bench.cache.data() to the factory,
    // and the mode borrows that cache until it is destroyed.
    RenderBench bench;
    std::unique_ptr<RenderMode168> mode;
    std::vector<std::uint16_t> p16;
    std::vector<std::uint8_t> p8;
};

AdaptiveRenderModePirra& pirra(RenderMode168& mode) {
    // The cast to a reference throws std::bad_cast if the factory built another kind of mode, so a
    // wrong choice fails the test at once.
    return dynamic_cast<AdaptiveRenderModePirra&>(mode);
}

} // namespace adaptive_render_mode_test

using namespace adaptive_render_mode_test;

TEST(AdaptiveRenderMode, ThresholdsFollowTheQuality) {
    struct Case {
        std::uint8_t quality;
        std::int32_t subsample, blank, copy;
    };
    // Below 255 the copy threshold is quality x 125 and the blank threshold quality x 100 - 3200,
    // so 200 gives 25000 and 16800. The subsample values fit (quality - 160) x 500 / 3, rounded
    // toward zero: 40 x 500 / 3 = 6666. Quality 255 does not follow these lines but puts all three
    // at 99000.
    for (const Case& c :
         {Case{255, 99000, 99000, 99000}, Case{200, 6666, 16800, 25000},
          Case{120, -6666, 8800, 15000}, Case{40, -20000, 800, 5000}, Case{0, -26666, -3200, 0}}) {
        AdaptiveFixture f(pirraFlags, c.quality);
        EXPECT_EQ(AdaptiveRenderModeTestAccess::subsampleThreshold(pirra(*f.mode)), c.subsample)
            << int{c.quality};
        EXPECT_EQ(AdaptiveRenderModeTestAccess::blankThreshold(pirra(*f.mode)), c.blank)
            << int{c.quality};
        EXPECT_EQ(AdaptiveRenderModeTestAccess::copyThreshold(pirra(*f.mode)), c.copy)
            << int{c.quality};
    }
    RenderBench bench;
    // Bits 8-15 of the flags hold 0x3F = 63, and 255 - 63 = 192.
    auto fromFlags = createAdaptiveRenderMode(5, 0x3F00, bench.cache.data());
    EXPECT_EQ(AdaptiveRenderModeTestAccess::copyThreshold(pirra(*fromFlags)), 192 * 125)
        << "flags 0x3F00 give quality 192";
    auto plain = createAdaptiveRenderMode(4, 0, nullptr);
    EXPECT_NE(dynamic_cast<StdRenderMode168*>(plain.get()), nullptr) << "no cache: a pair";
}

TEST(AdaptiveRenderMode, The16BitCostChoosesThe8BitPlanesForm) {
    {
        AdaptiveFixture f(pirraFlags, 255);
        const std::string text = f.span();
        // A raw 16-bit span takes 6 bytes of header and 64 x 2 of samples, 134 in all; the raw
        // 8-bit span takes 6 + 64 = 70. In the hex text a byte fills three characters, so the
        // 8-bit command starts at 134 * 3.
        EXPECT_EQ(hex(text).size(), 134u + 70u);
        EXPECT_EQ(text.substr(134 * 3, 17), "AF 60 00 80 00 40");
    }
    {
        AdaptiveFixture f(pirraFlags, 200);
        const std::string text = f.span();
        EXPECT_EQ(text.substr(134 * 3, 17), "AF 73 00 80 00 40");
        // The subsampled form sends one byte for four samples, so 64 samples need 16.
        EXPECT_EQ(hex(text).size(), 134u + 6 + 16);
    }
    {
        AdaptiveFixture f(pirraFlags, 120);
        // The random row that stayed under the blank threshold of 16800 at quality 200 exceeds the
        // 8800 of quality 120, so the 8-bit plane becomes one run of 64 samples of 0x94.
        EXPECT_EQ(f.span().substr(134 * 3), "AF 61 00 80 00 40 40 94");
        // A flat row costs too little to be blanked here but still passes the negative subsample
        // threshold of -6666. At quality 40 below, where blanking starts at 800, the same flat
        // 16-bit row is blanked.
        std::fill(f.p16.begin(), f.p16.end(), 0x0821);
        f.p8.assign(f.p8.size(), 0x21);
        const std::string smooth = f.span();
        EXPECT_NE(smooth.find("AF 73 00 80 00 40"), std::string::npos) << smooth;
    }
    {
        AdaptiveFixture f(pirraFlags, 40);
        std::fill(f.p16.begin(), f.p16.end(), 0x0821);
        const std::string text = f.span();
        EXPECT_EQ(text.substr(text.size() - 23), "AF 61 00 80 00 40 40 94") << text;
    }
}

TEST(AdaptiveRenderMode, ExpensiveRowsAreRepeatedAndTheirLowBitsBlanked) {
    struct Case {
        std::int32_t flags;
        const char* copy;
    };
    for (const Case& c : {Case{pirraFlags, "AF 7A 00 04 00 40 3F"},
                          Case{dunmoFlags, "AF 6A 00 04 00 40 00 00 00"}}) {
        AdaptiveFixture f(c.flags, 120);
        f.mode->drawRows(address16, stride16, address8, stride8, chunk, 3, f.p16.data(), chunk,
                         f.p8.data(), chunk, f.bench.writer, f.bench.writer);
        const std::string text = hexText(f.bench.sent());
        const std::string row0 = text.substr(0, 134 * 3 - 1);
        EXPECT_EQ(row0.substr(0, 17), "AF 68 00 00 00 40");
        // Row 1 is not sent but copied from row 0 on the device: Pirra names the row above
        // implicitly, Dunmo gives the source address 0. Both 8-bit rows are blanked after that
        // copy, and row 2 is sent in full again at 0x800.
        const std::string rest = text.substr(134 * 3);
        const std::string blank0 = "AF 61 00 80 00 40 40 94";
        const std::string blank1 = "AF 61 00 82 00 40 40 94";
        const std::string blank2 = "AF 61 00 84 00 40 40 94";
        EXPECT_EQ(rest.substr(0, std::string(c.copy).size()), c.copy) << rest;
        EXPECT_NE(rest.find(blank0 + " " + blank1 + " AF 68 00 08 00 40"), std::string::npos)
            << rest;
        EXPECT_EQ(rest.substr(rest.size() - blank2.size()), blank2);

        // The device holds what the cache holds, copies and blanks included.
        AdaptiveFixture decoded(c.flags, 120);
        // The stride has to be set before the replay, because the 7A command takes its samples
        // from one stride above.
        decoded.bench.model.setRowStride(stride16);
        decoded.mode->drawRows(address16, stride16, address8, stride8, chunk, 3, decoded.p16.data(),
                               chunk, decoded.p8.data(), chunk, decoded.bench.writer,
                               decoded.bench.writer);
        decoded.bench.replay();
        // The range from 0 to 0x8000 + 3 x 0x200 covers the three rows of both planes.
        EXPECT_TRUE(
            decoded.bench.model.equals(0, decoded.bench.cache.data(), address8 + 3 * stride8));
    }
}

TEST(AdaptiveRenderMode, BlankingSkipsWhatTheCacheAlreadyHolds) {
    AdaptiveFixture f(pirraFlags, 120);
    std::fill(f.bench.cache.begin() + address8, f.bench.cache.begin() + address8 + chunk, 0x94);
    EXPECT_EQ(f.span().find("AF 61"), std::string::npos) << "cache already 0x94";
    AdaptiveFixture g(pirraFlags, 120);
    std::copy(g.p8.begin(), g.p8.begin() + 5, g.bench.cache.begin() + address8);
    const std::string text = g.span();
    // The first five cached samples already equal the picture, so blanking leaves them exact and
    // starts at 0x8005 with 64 - 5 = 59 = 0x3B samples.
    EXPECT_EQ(text.substr(text.size() - 23), "AF 61 00 80 05 3B 3B 94");
}
