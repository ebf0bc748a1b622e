/*
 * Compares the forward transform kernels, for single planes and for four-byte RGB pixels, with
 * plain reimplementations of their definition. transformBySigns computes the expected 64
 * coefficients; the kernel lists hold the scalar or reference versions plus the SIMD versions the
 * processor supports, and the comparison tests run their input through a whole list. The RGB
 * comparison first applies the colour transform by hand and then reuses transformBySigns per
 * plane. Two further tests force a CPU path with ScopedCpuPath and check which function gets
 * chosen.
 */
#include "core/encoder/tests/CpuPath.h"
#include "core/encoder/transform/BlockTransformKernels.h"
#include "core/encoder/transform/PlaneTransform.h"
#include "core/encoder/transform/TileToSkipTransformer.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace vx::nazo::vx3::encoder {
namespace {

using test::CpuPath;
using test::ScopedCpuPath;
using Plane = std::array<std::int16_t, 64>;

// The transform of one plane straight from the position table: every coefficient is a signed
// sum of samples, with the sign of each sample given by which half, quadrant half or cell half it
// lies in. Computed in 32 bits and wrapped once at the end.
Plane transformBySigns(const std::int16_t* samples, int stride) {
    auto at = [&](int r, int c) { return static_cast<int>(samples[r * stride + c]); };
    // Sums a size x size square from (r0, c0), each sample weighted by sign. The int total cannot
    // overflow, as 64 * 32768 is 2^21. Narrowing once at the end gives the same result as wrapping
    // after each addition, so it also fits kernels that add in 16 bits.
    auto sumOver = [&](int r0, int c0, int size, int (*sign)(int, int, int)) {
        int total = 0;
        for (int r = 0; r < size; ++r)
            for (int c = 0; c < size; ++c)
                total += sign(r, c, size) * at(r0 + r, c0 + c);
        return static_cast<std::int16_t>(total);
    };
    auto all = +[](int, int, int) { return 1; };
    auto horizontal = +[](int, int c, int size) { return c < size / 2 ? 1 : -1; };
    auto vertical = +[](int r, int, int size) { return r < size / 2 ? 1 : -1; };
    auto diagonal =
        +[](int r, int c, int size) { return (r < size / 2) == (c < size / 2) ? 1 : -1; };
    Plane out{};
    out[0] = sumOver(0, 0, 8, all);
    out[1] = sumOver(0, 0, 8, horizontal);
    out[2] = sumOver(0, 0, 8, vertical);
    out[3] = sumOver(0, 0, 8, diagonal);
    for (int q = 0; q < 4; ++q) {
        const int r0 = 4 * (q / 2), c0 = 4 * (q % 2);
        out[4 + q] = sumOver(r0, c0, 4, horizontal);
        out[8 + q] = sumOver(r0, c0, 4, vertical);
        out[12 + q] = sumOver(r0, c0, 4, diagonal);
    }
    // The cells in the order the format lists them.
    const int cells[16][2] = {{0, 0}, {0, 2}, {2, 0}, {2, 2}, {0, 1}, {0, 3}, {2, 1}, {2, 3},
                              {1, 0}, {1, 2}, {3, 0}, {3, 2}, {1, 1}, {1, 3}, {3, 1}, {3, 3}};
    for (int k = 0; k < 16; ++k) {
        // Cell indices count pairs of samples, so they are doubled. k = 9 is cell {1, 2}, whose
        // samples start at row 2, column 4, with results at 25, 41 and 57.
        const int r0 = 2 * cells[k][0], c0 = 2 * cells[k][1];
        out[16 + k] = sumOver(r0, c0, 2, horizontal);
        out[32 + k] = sumOver(r0, c0, 2, vertical);
        out[48 + k] = sumOver(r0, c0, 2, diagonal);
    }
    return out;
}

struct PlaneKernel {
    const char* name;
    void (*kernel)(const std::int16_t*, std::int16_t*, int);
    CpuPath needs;
};

std::vector<PlaneKernel> plainModeKernels() {
    std::vector<PlaneKernel> kernels = {{"scalar", planeTransformScalar, CpuPath::Plain}};
    // SIMD kernels join just when the processor supports their path, as calling an unsupported one
    // would fault. planeTransformReduced is left out because its first four coefficients differ.
    for (CpuPath path : test::supportedCpuPaths()) {
        if (path == CpuPath::Sse2)
            kernels.push_back({"SSE2", planeTransformSse2, path});
        if (path == CpuPath::Avx2)
            kernels.push_back({"AVX2", planeTransformAvx2, path});
    }
    return kernels;
}

TEST(PlaneTransform, EveryKernelMatchesTheDefinitionIncludingWrapping) {
    std::mt19937 random(104);
    std::uniform_int_distribution<int> eightBit(-255, 255);
    std::uniform_int_distribution<int> anyValue(-32768, 32767);
    // Rows 40 samples apart, starting at an odd sample, so that no row is aligned.
    std::vector<std::int16_t> frame(8 * 40 + 1);
    for (int round = 0; round < 200; ++round) {
        // Even rounds stay within differences of two bytes, where sums reach at most 64 * 255 =
        // 16,320 and fit. Odd rounds use the full range, so sums can overflow 16 bits and the
        // wrapping is compared too.
        for (auto& s : frame)
            s = static_cast<std::int16_t>(round % 2 ? anyValue(random) : eightBit(random));
        const std::int16_t* block = frame.data() + 1;
        const Plane expected = transformBySigns(block, 40);
        for (const PlaneKernel& k : plainModeKernels()) {
            Plane out{};
            k.kernel(block, out.data(), 40);
            ASSERT_EQ(out, expected) << k.name << " round " << round;
        }
    }
}

TEST(PlaneTransform, CellOrderOfTheFinestLevel) {
    // One non-zero sample per run: the top-left sample of cell (i, j) shows up at position 16 + k
    // with k = 8 (i mod 2) + 4 (j mod 2) + 2 (i div 2) + (j div 2).
    constexpr int rasterToK[16] = {0, 4, 1, 5, 8, 12, 9, 13, 2, 6, 3, 7, 10, 14, 11, 15};
    for (int cell = 0; cell < 16; ++cell) {
        Plane samples{};
        // A cell spans two rows of 8 samples, hence the step of 16, and two columns. Cell 6 is (1,
        // 2): its top-left sample is index 16 + 4 = 20 and must surface at k = 9, with sign +1.
        samples[(cell / 4) * 16 + (cell % 4) * 2] = 1;
        for (const PlaneKernel& k : plainModeKernels()) {
            Plane out{};
            k.kernel(samples.data(), out.data(), 8);
            for (int n = 0; n < 16; ++n)
                EXPECT_EQ(out[16 + n], n == rasterToK[cell] ? 1 : 0) << k.name << " cell " << cell;
        }
    }
}

TEST(PlaneTransform, ReducedPassQuartersTheQuadrantSumsTowardZero) {
    Plane samples{};
    samples[0] = -5; // quadrant 0 sums to -5, which gives -1
    samples[4] = 9;  // quadrant 1 sums to 9, which gives 2
    Plane out{};
    planeTransformReduced(samples.data(), out.data(), 8);
    // Truncation matters for the negative sum: an arithmetic shift would turn -5 into -2 and make
    // this 0 instead of 1.
    EXPECT_EQ(out[0], 1);  // -1 + 2
    EXPECT_EQ(out[1], -3); // (-1 + 0) - (2 + 0)
    EXPECT_EQ(out[2], 1);  // (-1 + 2) - 0
    EXPECT_EQ(out[3], -3); // (-1 + 0) - (2 + 0)
    Plane plain{};
    planeTransformScalar(samples.data(), plain.data(), 8);
    // Quartering touches just the top level; from position 4 on the reduced kernel must equal the
    // scalar one.
    for (int p = 4; p < 64; ++p)
        EXPECT_EQ(out[p], plain[p]) << p;
}

TEST(PlaneTransform, ModeAndProcessorChooseTheKernel) {
    using Kernel = void (*)(const std::int16_t*, std::int16_t*, int);
    for (CpuPath path : test::supportedCpuPaths()) {
        const ScopedCpuPath scoped(path);
        const Kernel expected = path == CpuPath::Avx2   ? planeTransformAvx2
                                : path == CpuPath::Sse2 ? planeTransformSse2
                                                        : planeTransformScalar;
        // target returns null unless the stored callable is exactly this pointer type, so Kernel
        // must match the signature that was stored.
        EXPECT_EQ(*makeThirdPassReduction(ThirdPassReduction::Plain).target<Kernel>(), expected);
        EXPECT_EQ(*makeThirdPassReduction(ThirdPassReduction::Reduced).target<Kernel>(),
                  planeTransformReduced);
    }
}

// An 8 x 8 block of four-byte pixels in a wider frame, at a given byte offset from 32-byte
// alignment.
struct PixelBlock {
    // 24 pixels of 4 bytes: 96 is a multiple of 32, so all eight rows share the alignment that
    // offset gives the first.
    static constexpr int stride = 4 * 24;
    // Zeroed, which the red block test relies on. The extra 64 bytes leave room for offset: with
    // the largest used, 28, the last row ends at 28 + 672 + 32 = 732 of 832.
    alignas(32) std::uint8_t frame[8 * stride + 64] = {};
    int offset = 0;

    std::uint8_t* pixel(int r, int c) { return frame + offset + r * stride + 4 * c; }
    const std::uint8_t* start() const { return frame + offset; }
};

struct RgbKernel {
    const char* name;
    RgbTransform kernel;
    // True when red is byte 0 and blue byte 2 of a pixel, false for the reverse.
    bool swapped;
    CpuPath needs;
};

std::vector<RgbKernel> rgbKernels() {
    std::vector<RgbKernel> kernels;
    for (CpuPath path : test::supportedCpuPaths()) {
        if (path == CpuPath::Sse2) {
            kernels.push_back({"SSE2", rgbTransformSse2, false, path});
            kernels.push_back({"SSE2 swapped", rgbTransformSse2Swapped, true, path});
        }
        if (path == CpuPath::Avx2) {
            kernels.push_back({"AVX2", rgbTransformAvx2, false, path});
            kernels.push_back({"AVX2 swapped", rgbTransformAvx2Swapped, true, path});
        }
    }
    kernels.push_back({"reference", rgbTransformReference, false, CpuPath::Plain});
    kernels.push_back({"reference swapped", rgbTransformReferenceSwapped, true, CpuPath::Plain});
    return kernels;
}

TEST(RgbTransform, EveryKernelMatchesColourTransformAndPyramid) {
    std::mt19937 random(6104);
    for (int round = 0; round < 100; ++round) {
        PixelBlock block;
        // Steps through offsets 0 to 28 in fours, so one round in eight starts on a 32-byte
        // boundary.
        block.offset = 4 * (round % 8); // aligned and misaligned rows alike
        // One round in four uses just 0 and 255, which drives the colour differences to their
        // extremes of -255 and 255. The fourth byte of a pixel is random as well and must not
        // affect the result.
        for (auto& byte : block.frame)
            byte = static_cast<std::uint8_t>(round % 4 == 3 ? (random() & 1) * 255 : random());
        for (const RgbKernel& k : rgbKernels()) {
            const int redByte = k.swapped ? 0 : 2, blueByte = k.swapped ? 2 : 0;
            Plane samples[3];
            for (int r = 0; r < 8; ++r) {
                for (int c = 0; c < 8; ++c) {
                    const std::uint8_t* px = block.pixel(r, c);
                    const int red = px[redByte], green = px[1], blue = px[blueByte];
                    // Green counts double: white gives (255 + 510 + 255) >> 2 = 255. The sum
                    // cannot be negative, so the shift is a plain division by four.
                    samples[0][8 * r + c] =
                        static_cast<std::int16_t>((red + 2 * green + blue) >> 2);
                    samples[1][8 * r + c] = static_cast<std::int16_t>(red - green);
                    samples[2][8 * r + c] = static_cast<std::int16_t>(blue - green);
                }
            }
            Plane out[3];
            k.kernel(block.start(), PixelBlock::stride, out[0].data(), out[1].data(),
                     out[2].data());
            for (int plane = 0; plane < 3; ++plane)
                ASSERT_EQ(out[plane], transformBySigns(samples[plane].data(), 8))
                    << k.name << " plane " << plane << " round " << round;
        }
    }
}

TEST(RgbTransform, WhiteAndRedBlocks) {
    for (const RgbKernel& k : rgbKernels()) {
        PixelBlock white;
        std::fill(std::begin(white.frame), std::end(white.frame), 255);
        Plane out[3];
        k.kernel(white.start(), PixelBlock::stride, out[0].data(), out[1].data(), out[2].data());
        EXPECT_EQ(out[0][0], 16320) << k.name;
        EXPECT_EQ(out[1], Plane{}) << k.name;
        PixelBlock red;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c)
                red.pixel(r, c)[k.swapped ? 0 : 2] = 255;
        k.kernel(red.start(), PixelBlock::stride, out[0].data(), out[1].data(), out[2].data());
        EXPECT_EQ(out[1][0], 64 * 255) << k.name; // plane 1 = 255 per sample
        EXPECT_EQ(out[2], Plane{}) << k.name;     // plane 2 = 0
        EXPECT_EQ(out[0][0], 64 * 63) << k.name;  // (255 + 0 + 0) >> 2
    }
}

// Packs the first character into the lowest byte, so XRGB becomes 0x42475258. The bytes are made
// unsigned first to prevent sign extension, and the last is widened so that shifting it by 24
// cannot overflow int.
std::uint32_t fourCC(const char (&text)[5]) {
    return static_cast<std::uint8_t>(text[0]) | static_cast<std::uint8_t>(text[1]) << 8 |
           static_cast<std::uint8_t>(text[2]) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
}

TEST(RgbTransform, ChooserTakesByteOrderFromTheFourCCAndAvx2FromTheAlignment) {
    struct Case {
        std::uint32_t code;
        std::int32_t alignment;
        bool swapped;
        bool avx2Allowed;
    };
    // The alignment merges pitch and offset with OR, so its low five bits are zero just when both
    // are multiples of 32. 7680 is 240 * 32; OR-ing in 16 breaks that.
    const Case cases[] = {
        {fourCC("XRGB"), 7680 | 32, false, true},  // 1,920 pixels at an offset of 8 pixels
        {fourCC("ARGB"), 7680 | 16, false, false}, // at an offset of 4 pixels
        {fourCC("ABGR"), 7680, true, true},        {fourCC("XBGR"), 7680 | 16, true, false},
        {fourCC("NM32"), 64, false, true},         {fourCC("BGRX"), 4, false, false},
    };
    for (CpuPath path : test::supportedCpuPaths()) {
        const ScopedCpuPath scoped(path);
        for (const Case& c : cases) {
            RgbTransform expected;
            if (path == CpuPath::Avx2 && c.avx2Allowed)
                expected = c.swapped ? rgbTransformAvx2Swapped : rgbTransformAvx2;
            else if (path != CpuPath::Plain)
                expected = c.swapped ? rgbTransformSse2Swapped : rgbTransformSse2;
            else
                expected = c.swapped ? rgbTransformReferenceSwapped : rgbTransformReference;
            EXPECT_EQ(chooseRgbTransform(c.code, c.alignment).kernel(), expected)
                << nameOf(path) << " alignment " << c.alignment;
        }
    }
}

} // namespace
} // namespace vx::nazo::vx3::encoder
