/*
 * Holds the scalar, SSE2 and AVX2 quantisers to one written-out rule and pins down where the
 * vector variants may differ from it. The comparing tests build a variant directly through
 * quantiserFor(), let quantise() rewrite a block of 64 coefficients in place, and check both the
 * block and the returned length of the zero run at its end. The factory is tested apart, with the
 * processor path scoped around each call. Two further tests cover the tables that the vector
 * variants refuse or report.
 */
#include "core/encoder/quantisers/Quantiser.h"
#include "core/encoder/quantisers/CoefficientClasses.h"
#include "core/encoder/quantisers/QuantiserAvx2.h"
#include "core/encoder/quantisers/QuantiserScalar.h"
#include "core/encoder/quantisers/QuantiserSse2.h"
#include "core/encoder/tests/CpuPath.h"
#include "core/sys/assert/AssertRecorder.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <random>
#include <stdexcept>

namespace vx::nazo::vx3::encoder {
namespace {

using test::CpuPath;
using test::ScopedCpuPath;
using Block = std::array<std::int16_t, 64>;

// The rule every variant is held to, written out for one coefficient.
std::int16_t referenceQuantise(int x, int step) {
    // A step of 0 has no reciprocal, so its coefficient becomes 0 before the division below is
    // reached.
    if (step == 0)
        return 0;
    // Half a step is added, the sum is multiplied by a truncated reciprocal, and the shift rounds
    // down, for negatives too. With step 2, 600 gives (601 * 32768) >> 16 = 300, while -600 gives
    // -599 * 32768, which is -299.5 after scaling and so -300. The truncation shows with step 3: 2
    // gives 3 * 21845 = 65535, which shifts to 0 although 2 / 3 would round to 1.
    return static_cast<std::int16_t>(((x + step / 2) * (65536 / step)) >> 16);
}

// Chooses the class from the path alone, where createQuantiser() goes by the processor flags. A
// vector constructor that refuses the table throws std::invalid_argument through this function.
std::unique_ptr<Quantiser> quantiserFor(CpuPath path, const StepTable& table) {
    switch (path) {
    case CpuPath::Plain:
        return std::make_unique<QuantiserScalar>(table);
    case CpuPath::Sse2:
        return std::make_unique<QuantiserSse2>(table);
    case CpuPath::Avx2:
        return std::make_unique<QuantiserAvx2>(table);
    }
    return nullptr;
}

TEST(Quantiser, CreateFollowsTheProcessorFlags) {
    const StepTable table = qualityStepTables(100, false).luma;
    for (CpuPath path : test::supportedCpuPaths()) {
        // Has to be in force before createQuantiser() runs, since the factory's choice is what the
        // path steers.
        const ScopedCpuPath scoped(path);
        const std::unique_ptr<Quantiser> q = createQuantiser(table);
        // typeid of a reference to a polymorphic object yields its dynamic type, which is the
        // variant the factory picked.
        const Quantiser& made = *q;
        switch (path) {
        case CpuPath::Plain:
            EXPECT_EQ(typeid(made), typeid(QuantiserScalar));
            break;
        case CpuPath::Sse2:
            EXPECT_EQ(typeid(made), typeid(QuantiserSse2));
            // The object itself must start on a boundary as wide as one SSE2 register; the AVX2
            // case below asks for 32 bytes likewise.
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.get()) % 16, 0u);
            break;
        case CpuPath::Avx2:
            EXPECT_EQ(typeid(made), typeid(QuantiserAvx2));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(q.get()) % 32, 0u);
            break;
        }
    }
}

// Every variant against the reference on every built-in table, over the coefficient range of
// 8-bit sources; the one allowed difference is step 2 on odd positive values.
TEST(Quantiser, VariantsAgreeWithTheReference) {
    // The fixed seed repeats the same coefficients on every run, so a failure can be reproduced.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> coefficient(-16320, 16320);
    std::uniform_int_distribution<int> small(-6, 6);
    for (CpuPath path : test::supportedCpuPaths()) {
        // Steps of 3 give 86 qualities and still hit both ends, because 255 is a multiple of 3.
        for (int q = 0; q < 256; q += 3) {
            const QualityStepTables tables = qualityStepTables(static_cast<std::uint8_t>(q), false);
            for (const StepTable& table : {tables.luma, tables.chroma}) {
                const auto quantiser = quantiserFor(path, table);
                const auto steps = classSteps(table);
                // Even rounds draw from the full range and odd ones from -6 to 6, where rounding
                // to 0 or 1 is decided.
                for (int round = 0; round < 8; ++round) {
                    Block block;
                    for (auto& c : block)
                        c = static_cast<std::int16_t>(round % 2 ? small(random)
                                                                : coefficient(random));
                    // The fill starts somewhere from index 1 to 63, so the first coefficient
                    // survives and at least the last one is zero.
                    if (round >= 4) // sparse blocks, to exercise the count
                        std::fill(block.begin() + 1 + random() % 63, block.end(), 0);
                    Block expected;
                    int count = 0;
                    bool seen = false;
                    // Walking from the end counts zeros until the first nonzero result. Position 0
                    // is left out of the count, so it ranges from 0 to 63. The expectation has to
                    // be complete before quantise() overwrites the block.
                    for (int p = 63; p >= 0; --p) {
                        const int step = steps[coefficientClass[p]];
                        expected[p] = referenceQuantise(block[p], step);
                        if (path != CpuPath::Plain && step == 2 && block[p] > 0 && block[p] % 2)
                            --expected[p];
                        if (p > 0 && !seen && expected[p] == 0)
                            ++count;
                        seen = seen || (p > 0 && expected[p] != 0);
                    }
                    const unsigned got = quantiser->quantise(block.data());
                    ASSERT_EQ(block, expected) << nameOf(path) << " q " << q;
                    ASSERT_EQ(got, static_cast<unsigned>(count)) << nameOf(path) << " q " << q;
                }
            }
        }
    }
}

TEST(Quantiser, StepTwoRoundsOddValuesLowerInTheVectorVariants) {
    const StepTable table = {16, 2, 2, 4, 1, 2, 2, 4, 1, 2, 2, 3};
    for (CpuPath path : test::supportedCpuPaths()) {
        const auto quantiser = quantiserFor(path, table);
        for (const auto& [value, plain, vector] : std::initializer_list<std::tuple<int, int, int>>{
                 {1, 1, 0}, {3, 2, 1}, {2, 1, 1}, {-1, 0, 0}, {-3, -1, -1}, {0, 0, 0}}) {
            Block block{};
            // The table gives this position a step of 2. For 3 the rule yields (4 * 32768) >> 16 =
            // 2 and the vector variants 1; for -3 both yield -1.
            block[20] = static_cast<std::int16_t>(value);
            quantiser->quantise(block.data());
            EXPECT_EQ(block[20], path == CpuPath::Plain ? plain : vector)
                << nameOf(path) << " value " << value;
        }
    }
}

TEST(Quantiser, CountsAtTheEdges) {
    const StepTable table = qualityStepTables(255, false).luma;
    for (CpuPath path : test::supportedCpuPaths()) {
        const auto quantiser = quantiserFor(path, table);
        Block dcOnly{};
        dcOnly[0] = 16320;
        // All 63 positions after the first are zero, and the first does not count even when
        // nonzero. With step 16, 16320 becomes (16328 * 4096) >> 16 = 1020.
        EXPECT_EQ(quantiser->quantise(dcOnly.data()), 63u) << nameOf(path);
        EXPECT_EQ(dcOnly[0], 1020);
        Block last{};
        last[63] = 40;
        EXPECT_EQ(quantiser->quantise(last.data()), 0u) << nameOf(path);
        // Values beyond the byte range must not saturate into zero.
        Block large{};
        large[40] = 600; // step 2: 300
        large[41] = -600;
        // The last nonzero result is at 41, which leaves 63 - 41 = 22 zeros. A variant that took
        // -300 for zero but kept 300 would return 23.
        EXPECT_EQ(quantiser->quantise(large.data()), 22u) << nameOf(path);
        EXPECT_EQ(large[40], 300);
        EXPECT_EQ(large[41], -300);
    }
}

TEST(Quantiser, VectorVariantsRefuseTablesWithUnequalSteps) {
    const StepTable tables[] = {
        {16, 2, 4, 4, 1, 2, 2, 4, 1, 2, 2, 3}, // L3h != L3v
        {16, 2, 2, 4, 1, 2, 5, 4, 1, 2, 2, 3}, // L2h != L2v
        {16, 2, 2, 4, 1, 2, 2, 4, 1, 2, 7, 3}, // L1h != L1v
    };
    for (const StepTable& table : tables) {
        for (CpuPath path : {CpuPath::Sse2, CpuPath::Avx2}) {
            // Construction alone has to throw; no block is quantised. ADD_FAILURE() is reached
            // when the table was accepted and lets the remaining combinations run.
            try {
                quantiserFor(path, table);
                ADD_FAILURE() << nameOf(path) << " accepted the table";
            } catch (const std::invalid_argument& error) {
                EXPECT_STREQ(error.what(), "Invalid table specified.");
            }
        }
        EXPECT_NO_THROW(QuantiserScalar{table});
    }
    // A zero multiplier excuses the level-3 rule (and, for m2, the level-2 rule).
    EXPECT_NO_THROW(QuantiserSse2({16, 2, 4, 4, 0, 2, 5, 4, 0, 2, 2, 3}));
}

// A class step of 1 has no 16-bit reciprocal: the vector variants report each such class and
// quantise it to 0.
TEST(Quantiser, StepOfOneZeroesItsClassInTheVectorVariants) {
    const os::testing::ScopedSystemRoot root;
    sys::assertion::AssertRecorder asserts;
    // Classes 4 (L2h) and 7 (L1h) have step 1.
    const StepTable table = {16, 16, 16, 32, 1, 1, 1, 8, 1, 1, 1, 4};
    for (CpuPath path : test::supportedCpuPaths()) {
        if (path == CpuPath::Plain)
            continue;
        // Clearing per path keeps the count at two; otherwise the second vector path would see the
        // reports of both.
        asserts.clear();
        Block block{};
        block[4] = 9;
        block[16] = 9;
        block[48] = 9;
        quantiserFor(path, table)->quantise(block.data());
        // The vertical steps of levels 1 and 2 are 1 as well, but they share their horizontal
        // partner's step and add no report.
        EXPECT_EQ(asserts.count(), 2u) << nameOf(path);
        EXPECT_EQ(block[4], 0) << nameOf(path);
        EXPECT_EQ(block[16], 0) << nameOf(path);
        // Its class has step 4, so it is quantised as usual: (11 * 16384) >> 16 = 2.
        EXPECT_EQ(block[48], 2) << nameOf(path);
    }
    asserts.clear();
    Block block{};
    block[16] = 9;
    QuantiserScalar(table).quantise(block.data());
    // The scalar variant needs no 16-bit reciprocal: (9 * 65536) >> 16 gives 9 back, with nothing
    // reported.
    EXPECT_EQ(block[16], 9);
    EXPECT_EQ(asserts.count(), 0u);
}

} // namespace
} // namespace vx::nazo::vx3::encoder
