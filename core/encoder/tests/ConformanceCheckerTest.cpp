// The frame-store heads' conformance check: which frames can be shown and how full each of the
// chip's limits was.

#include "core/encoder/conformance/TindleConformanceChecker.h"
#include "core/encoder/tests/EncoderTestAccess.h"

#include <gtest/gtest.h>

namespace vx::nazo::vx3::encoder {
namespace {

// Three tiles across and two down, so a complete frame lists six tile sizes and has two stripes of
// three.
constexpr TileGridSize kThreeByTwo{3, 2};

TEST(TindleConformanceChecker, MeasuresAFrameWithinEveryLimit) {
    TindleConformanceChecker checker(100000);
    // The third argument says how many sizes at the front of the list belong to no tile, here 60
    // and 40. They count towards the frame but not towards tiles or stripes: the frame is 100 +
    // 6000 = 6100 bytes, while the fullest stripe is 3 x 1000 = 3000.
    checker.check(kThreeByTwo, {60, 40, 1000, 1000, 1000, 1000, 1000, 1000}, 2, false);
    const ConformanceResult& r = checker.result();
    EXPECT_FALSE(r.overrun);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::frameSize(checker), 6100u);
    // The averages divide the whole frame, the 100 extra bytes included, and drop the remainder:
    // 6100 / 6 gives 1016 and 6100 / 2 gives 3050.
    EXPECT_EQ(TindleConformanceCheckerTestAccess::tileAverage(checker), 1016u);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::stripeAverage(checker), 3050u);
    EXPECT_FLOAT_EQ(r.tileUtilisation, 1000.0f / 2027.0f);
    EXPECT_FLOAT_EQ(r.stripeUtilisation, 3000.0f / 46080.0f);
    EXPECT_FLOAT_EQ(r.frameUtilisation, 6100.0f / 100000.0f);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::frameCount(checker), 1u);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::abortedPercent(checker), 0u);
    // A whole percentage, cut down from 6.1.
    EXPECT_EQ(TindleConformanceCheckerTestAccess::ifbUtilisation(checker), 6u);
}

// Each case gets a fresh checker, so the counters hold that one frame and the aborted percentage
// can be only 0 or 100. A missing tile or an aborted frame is an overrun that raises none of the
// three limit counters, so those counters alone don't tell whether a frame can be shown.
TEST(TindleConformanceChecker, DecidesWhichFramesCannotBeShown) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sizes;
        bool aborted;
        bool overrun;
        std::uint32_t tileOverruns, stripeOverruns, frameOverruns;
    };
    // The largest tile size that still passes; 2028 in the first case is the smallest that fails.
    // Three such tiles and three of one byte make 6084 bytes, over the frame limit of 5000, yet
    // that frame is no overrun.
    const std::uint32_t big = 2027;
    const std::vector<Case> cases = {
        {"a tile one byte over", {2028, 1, 1, 1, 1, 1}, false, true, 1, 0, 0},
        {"a tile at the limit", {big, 1, 1, 1, 1, 1}, false, false, 0, 0, 0},
        {"three full tiles over the frame limit", {big, big, big, 1, 1, 1}, false, false, 0, 0, 1},
        {"a missing tile", {1, 1, 1, 1, 1}, false, true, 0, 0, 0},
        {"an aborted frame", {1, 1, 1, 1, 1, 1}, true, true, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Limits small enough for three tiles to fill a stripe and a frame.
        TindleConformanceChecker checker(5000);
        checker.check(kThreeByTwo, c.sizes, 0, c.aborted);
        EXPECT_EQ(checker.result().overrun, c.overrun) << c.what;
        EXPECT_EQ(TindleConformanceCheckerTestAccess::tileOverruns(checker), c.tileOverruns)
            << c.what;
        EXPECT_EQ(TindleConformanceCheckerTestAccess::stripeOverruns(checker), c.stripeOverruns)
            << c.what;
        EXPECT_EQ(TindleConformanceCheckerTestAccess::frameOverruns(checker), c.frameOverruns)
            << c.what;
        EXPECT_EQ(TindleConformanceCheckerTestAccess::abortedFrameCount(checker),
                  c.overrun ? 1u : 0u)
            << c.what;
        EXPECT_EQ(TindleConformanceCheckerTestAccess::abortedPercent(checker),
                  c.overrun ? 100u : 0u)
            << c.what;
    }
}

TEST(TindleConformanceChecker, AStripeOverItsLimitMakesTheFrameAnOverrun) {
    TindleConformanceChecker checker(10000000);
    const TileGridSize wide{30, 1};
    // Thirty tiles of 1600 bytes are each below 2027 and together far below the frame limit, but
    // they share one stripe: 48000 bytes against 46080. Only the stripe limit can cause this
    // overrun.
    checker.check(wide, std::vector<std::uint32_t>(30, 1600), 0, false);
    EXPECT_TRUE(checker.result().overrun);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::stripeOverruns(checker), 1u);
    EXPECT_FLOAT_EQ(checker.result().stripeUtilisation, 48000.0f / 46080.0f);
}

TEST(TindleConformanceChecker, EstimatesTheWholeFrameFromAPartOfIt) {
    TindleConformanceChecker checker(6000);
    // Three of six tiles came to 3000 bytes, so the whole frame is estimated at 3000 x 6 / 3 =
    // 6000, exactly the limit. The overrun comes from the missing tiles, not from the size.
    checker.check(kThreeByTwo, {1000, 1000, 1000}, 0, false);
    EXPECT_TRUE(checker.result().overrun);
    EXPECT_FLOAT_EQ(checker.result().frameUtilisation, 1.0f);
}

TEST(TindleConformanceChecker, AFrameOverTheFrameLimitStaysDisplayable) {
    TindleConformanceChecker checker(5000);
    checker.check(kThreeByTwo, {1000, 1000, 1000, 1000, 1000, 1000}, 0, false);
    EXPECT_FALSE(checker.result().overrun);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::frameOverruns(checker), 1u);
    EXPECT_GT(checker.result().frameUtilisation, 1.0f);
    // 6000 bytes against 5000 is 120 percent: the figure is not capped at 100.
    EXPECT_EQ(TindleConformanceCheckerTestAccess::ifbUtilisation(checker), 120u);
}

TEST(TindleConformanceChecker, AFrameWithoutStoredTilesOnlySetsTheOverrun) {
    TindleConformanceChecker checker(100000);
    checker.check(kThreeByTwo, {1000, 1000, 1000, 1000, 1000, 1000}, 0, false);
    // Held by value, so the second check can't change what it is compared with.
    const ConformanceResult before = checker.result();
    // Both sizes are declared as belonging to no tile, so no tile is left to measure. The check
    // then marks the overrun and leaves the earlier utilisation, the frame count and the aborted
    // count alone.
    checker.check(kThreeByTwo, {50, 50}, 2, false);
    EXPECT_TRUE(checker.result().overrun);
    EXPECT_EQ(checker.result().tileUtilisation, before.tileUtilisation);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::frameCount(checker), 1u);
    EXPECT_EQ(TindleConformanceCheckerTestAccess::abortedFrameCount(checker), 0u);
    // A grid without tiles and an empty list must also get through the check, with the overrun
    // set.
    checker.check({0, 0}, {}, 0, false);
    EXPECT_TRUE(checker.result().overrun);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
