/*
 * Checks how processor features are derived from CPUID and XGETBV answers, and how restrictions
 * act on the global flags. FakeProcessor supplies the register values through the two callbacks of
 * CpuIdentification, so the detection tests do not depend on the machine. The restriction test
 * does use the real processor and therefore compares with what detection finds there. It changes
 * process-wide flags and has to lift the restriction at its end.
 */
#include "core/sys/cpu/CpuFeatures.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace vx::sys {
namespace {

// A processor described by its identification registers; counts the XGETBV calls.
struct FakeProcessor {
    // Keyed by leaf and subleaf; the values are in the order EAX, EBX, ECX, EDX.
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::array<std::uint32_t, 4>> leaves;
    std::uint64_t xcr0 = 0;
    int xgetbvCalls = 0;

    // The callbacks point back to this object, so the result must not outlive it, and later
    // changes to the registers show through it.
    CpuIdentification identification() {
        CpuIdentification id;
        id.cpuid = [this](std::uint32_t leaf, std::uint32_t subleaf, std::uint32_t(&r)[4]) {
            const auto found = leaves.find({leaf, subleaf});
            // A leaf that was not described reads as zeros, that is, as having no features.
            for (int i = 0; i < 4; ++i)
                r[i] = found == leaves.end() ? 0 : found->second[i];
        };
        id.xgetbv = [this](std::uint32_t) {
            ++xgetbvCalls;
            return xcr0;
        };
        return id;
    }
};

// A fourth-generation Core processor whose system saves the YMM state.
FakeProcessor haswell() {
    FakeProcessor p;
    // ECX 0x8401000 is bits 27 (OSXSAVE), 22 (MOVBE) and 12 (FMA); EDX bit 26 is SSE2.
    p.leaves[{1, 0}] = {0, 0, 0x8401000, 1u << 26};
    // EBX 0x128 is bits 3 (BMI1), 5 (AVX2) and 8 (BMI2).
    p.leaves[{7, 0}] = {0, 0x128, 0, 0};
    p.leaves[{0x80000001u, 0}] = {0, 0, 1u << 5, 0};
    // Bits 0 to 2: the x87, SSE and YMM state.
    p.xcr0 = 7;
    return p;
}

// A server processor with AVX-512 F, DQ, CD, BW and VL whose system saves the ZMM state.
FakeProcessor skylakeServer() {
    FakeProcessor p = haswell();
    // Keeps 0x128 and adds bits 16 (F), 17 (DQ), 28 (CD), 30 (BW) and 31 (VL).
    p.leaves[{7, 0}][1] = 0xD0030128;
    // Adds bits 5 to 7 to the 7 above: the mask registers and the two parts of the ZMM state. The
    // case with 0xC7 lacks just bit 5.
    p.xcr0 = 0xE7;
    return p;
}

TEST(CpuFeatures, DetectsEachRequirementOfTheAvx2AndAvx512Levels) {
    struct Case {
        const char* name;
        void (*change)(FakeProcessor&);
        bool sse2;
        bool avx2;
        bool avx512;
    };
    // Each change takes one thing away from the complete server processor. Losing a requirement of
    // the AVX2 level also loses AVX-512, while losing an AVX-512 one leaves AVX2 in place.
    const Case cases[] = {
        {"complete", [](FakeProcessor&) {}, true, true, true},
        {"system without YMM state", [](FakeProcessor& p) { p.xcr0 = 3; }, true, false, false},
        {"system without ZMM state", [](FakeProcessor& p) { p.xcr0 = 7; }, true, true, false},
        {"system without the mask registers' state", [](FakeProcessor& p) { p.xcr0 = 0xC7; }, true,
         true, false},
        {"AVX2 level only", [](FakeProcessor& p) { p = haswell(); }, true, true, false},
        {"no AVX-512 BW",
         [](FakeProcessor& p) {
             p.leaves[{7, 0}][1] &= ~(1u << 30);
         },
         true, true, false},
        {"no AVX-512 VL",
         [](FakeProcessor& p) {
             p.leaves[{7, 0}][1] &= ~(1u << 31);
         },
         true, true, false},
        {"no AVX-512 F",
         [](FakeProcessor& p) {
             p.leaves[{7, 0}][1] &= ~(1u << 16);
         },
         true, true, false},
        {"no LZCNT",
         [](FakeProcessor& p) {
             p.leaves[{0x80000001u, 0}][2] = 0;
         },
         true, false, false},
        {"no BMI2",
         [](FakeProcessor& p) {
             p.leaves[{7, 0}][1] &= ~0x100u;
         },
         true, false, false},
        {"no MOVBE",
         [](FakeProcessor& p) {
             // 0x8401000 without bit 22, so OSXSAVE and FMA remain.
             p.leaves[{1, 0}][2] = 0x8001000;
         },
         true, false, false},
        {"no SSE2",
         [](FakeProcessor& p) {
             // The SSE2 flag is decided on its own: the two higher levels stay set without it.
             p.leaves[{1, 0}][3] = 0;
         },
         false, true, true},
    };
    for (const Case& c : cases) {
        FakeProcessor processor = skylakeServer();
        c.change(processor);
        const CpuFeatures features = detectCpuFeatures(processor.identification());
        EXPECT_EQ(features.sse2, c.sse2) << c.name;
        EXPECT_EQ(features.avx2, c.avx2) << c.name;
        EXPECT_EQ(features.avx512, c.avx512) << c.name;
    }
}

TEST(CpuFeatures, ReadsXgetbvOnlyAfterOsxsaveWasSeen) {
    FakeProcessor processor = haswell();
    processor.leaves[{1, 0}][2] = 0x0401000; // FMA and MOVBE without OSXSAVE
    EXPECT_FALSE(detectCpuFeatures(processor.identification()).avx2);
    // XGETBV is an invalid instruction when the system has not enabled it, so the call itself must
    // not happen, whatever the result.
    EXPECT_EQ(processor.xgetbvCalls, 0);
}

TEST(CpuFeatures, RestrictionOnlyRemovesFeaturesAndSurvivesRedetection) {
    const CpuFeatures real = detectCpuFeatures();
    restrictCpuFeatures(true, false);
    EXPECT_EQ(cpuHasAvx2.load(), 0);
    EXPECT_EQ(cpuHasAvx512.load(), 0);
    EXPECT_EQ(cpuHasSse2.load(), real.sse2 ? 1 : 0);
    // Detecting again must not bring back what was restricted.
    initCpuFeatureFlags();
    EXPECT_EQ(cpuHasAvx2.load(), 0);
    EXPECT_EQ(cpuHasAvx512.load(), 0);

    // The third argument holds back AVX-512 alone.
    restrictCpuFeatures(true, true, false);
    EXPECT_EQ(cpuHasAvx2.load(), real.avx2 ? 1 : 0);
    EXPECT_EQ(cpuHasAvx512.load(), 0);

    restrictCpuFeatures(false, false);
    EXPECT_EQ(cpuHasSse2.load(), 0);

    // Lifts the restriction, so that later tests in this process see the real processor.
    restrictCpuFeatures(true, true);
    EXPECT_EQ(cpuHasSse2.load(), real.sse2 ? 1 : 0);
    EXPECT_EQ(cpuHasAvx2.load(), real.avx2 ? 1 : 0);
    EXPECT_EQ(cpuHasAvx512.load(), real.avx512 ? 1 : 0);
}

} // namespace
} // namespace vx::sys
