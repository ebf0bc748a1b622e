/*
 * Checks the row kernels, which convert rows of pixels between colour formats, against references
 * worked out one pixel at a time. The fixture forces one processor path per run, and forRandomRows
 * feeds the tests rows of many lengths and start columns from a fixed seed. Most sources and
 * outputs end at a guard page, so a wrong value and an access past the end both show. The YUV
 * tests have to know the path, because scalar and vector code round differently.
 */
#include "core/pixel/format/ColourKernels.h"
#include "core/pixel/format/PixelTypes.h"
#include "core/pixel/tests/KernelTestSupport.h"
#include "os/Testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace vx::sys::pixel {
namespace {

using test::ForcedPath;
using test::Path;
using test::SingleShiftArithmetic;
using test::TwoStageArithmetic;

// count elements of T whose last byte lies right before an inaccessible page, so that a kernel
// reading or writing past the row faults at once. Where the platform cannot guard memory, plain
// memory stands in and the test still checks the values.
template <class T> class Guarded {
public:
    // The spare element in the fallback keeps data() pointing at real storage even for a count of
    // 0, so an empty row still hands the kernels a pointer.
    explicit Guarded(std::size_t count) : buffer_(count * sizeof(T)), count_(count) {
        if (!buffer_.data())
            fallback_.resize(count + 1);
    }
    // The empty case skips memcpy, whose pointers must be valid even for a length of 0.
    Guarded(const std::vector<T>& values) : Guarded(values.size()) {
        if (!values.empty())
            std::memcpy(data(), values.data(), values.size() * sizeof(T));
    }

    // Const because many sources are held as const objects; the pointer stays writable for the
    // kernels that fill a row.
    T* data() const {
        return buffer_.data() ? reinterpret_cast<T*>(buffer_.data())
                              : const_cast<T*>(fallback_.data());
    }
    // Copies exactly count_ elements, so the spare fallback element stays out of comparisons.
    // Pointers do not convert to T, so the braces select the vector's range constructor.
    std::vector<T> values() const { return {data(), data() + count_}; }

private:
    vx::os::testing::GuardedBuffer buffer_;
    std::size_t count_;
    std::vector<T> fallback_;
};

// The YUYV groups of a row that hold columns start to start + count - 1, as the byte offsets
// [first, end); none, at the first column's group, when count is 0.
struct YuyvGroups {
    std::size_t first;
    std::size_t end;
};

YuyvGroups yuyvGroupsOf(std::int32_t start, std::int32_t count) {
    // Start 3 with count 4 covers columns 3 to 6, which lie in groups 1 to 3: first is 4 * 1 = 4
    // and end is 4 * (6 / 2 + 1) = 16. Without the case for count 0, start 3 would give 4 to 8, a
    // group that no pixel needs.
    const std::size_t first = static_cast<std::size_t>(4 * (start / 2));
    return {first,
            count == 0 ? first : static_cast<std::size_t>(4 * ((start + count - 1) / 2 + 1))};
}

// Those groups of the row alone, ending at a guard page.
Guarded<std::uint8_t> guardedGroups(const std::vector<std::uint8_t>& row, YuyvGroups groups) {
    // The copy moves byte groups.first of the row to offset 0, so callers address the result from
    // the first pixel's group and no longer from column 0.
    return Guarded<std::uint8_t>(
        std::vector<std::uint8_t>(row.begin() + static_cast<std::ptrdiff_t>(groups.first),
                                  row.begin() + static_cast<std::ptrdiff_t>(groups.end)));
}

// Runs a test once per processor path. SetUp forces the path for the length of the test, and the
// tests ask vector() which rounding to expect.
class ColourKernels : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no kernel is called on a path the
        // processor lacks. path_ then stays null, which the reset in TearDown accepts.
        if (!ForcedPath::available(GetParam()))
            GTEST_SKIP() << "the processor has no " << test::pathName(GetParam());
        path_ = std::make_unique<ForcedPath>(GetParam());
    }
    void TearDown() override { path_.reset(); }

    // Vector paths are held to the two-stage arithmetic and the scalar path to the single shift.
    // The YUYV to XRGB kernel is the exception: the tests expect two-stage results from it on the
    // scalar path too.
    bool vector() const { return GetParam() != Path::Scalar; }

    // Row lengths 0 to 180, each with an even and an odd start column: every mix of the 64-pixel
    // AVX-512 steps, the 32-pixel AVX2 steps, the 16-pixel SSE2 steps and the scalar head and
    // tail.
    template <class Body> void forRandomRows(Body body) {
        // The fixed seed repeats the same starts and bytes on each run, so a failure can be
        // reproduced. The body gets the generator by reference; drawing more numbers there changes
        // the starts of the rows that follow.
        std::mt19937 random(4242);
        for (std::int32_t count = 0; count <= 180; ++count) {
            for (std::int32_t parity = 0; parity < 2; ++parity) {
                // The draw picks a pair and parity the pixel within it, which gives starts from 0
                // to 99: a draw of 7 with parity 1 is column 15, the second pixel of pair 7.
                const std::int32_t start = 2 * static_cast<std::int32_t>(random() % 50) + parity;
                SCOPED_TRACE(::testing::Message() << "count " << count << ", start " << start);
                body(random, count, start);
            }
        }
    }

private:
    std::unique_ptr<ForcedPath> path_;
};

// The path's name becomes the end of the test name, so it may hold letters, digits and underscores
// and has to differ between paths.
INSTANTIATE_TEST_SUITE_P(EveryPath, ColourKernels,
                         ::testing::Values(Path::Scalar, Path::Sse2, Path::Avx2, Path::Avx512),
                         [](const auto& path) { return test::pathName(path.param); });

// One YUV colour as a whole row, to show the arithmetic of each path at every position of a row.
struct YuvExample {
    std::uint8_t y, u, v;
    Rgb twoStage;
    Rgb singleShift;
};

// The two results agree for black and white, differ by one in all three channels for (100, 128,
// 128), and differ in blue alone for (145, 54, 34).
const YuvExample yuvExamples[] = {
    {16, 128, 128, {0, 0, 0}, {0, 0, 0}},        {235, 128, 128, {255, 255, 255}, {255, 255, 255}},
    {100, 128, 128, {98, 98, 98}, {97, 97, 97}}, {145, 54, 34, {0, 255, 1}, {0, 255, 0}},
    {81, 90, 240, {254, 0, 0}, {254, 0, 0}},
};

// Tests the per-pixel functions themselves, without a kernel, because the kernel tests below take
// their expected values from them.
TEST(ColourArithmetic, TwoStageIsSingleShiftOrOneMore) {
    for (const YuvExample& e : yuvExamples) {
        EXPECT_EQ(e.twoStage, yuvToRgbTwoStage(e.y, e.u, e.v));
        EXPECT_EQ(e.singleShift, yuvToRgbSingleShift(e.y, e.u, e.v));
    }
    // Every luma value meets every third chroma value. As 255 is a multiple of 3, both ends of the
    // chroma range are included: 86 values each for U and V, about 1.9 million colours in all.
    for (int y = 0; y < 256; ++y)
        for (int u = 0; u < 256; u += 3)
            for (int v = 0; v < 256; v += 3) {
                const Rgb a = yuvToRgbTwoStage(y, u, v);
                const Rgb b = yuvToRgbSingleShift(y, u, v);
                // ASSERT stops at the first colour that breaks the rule instead of reporting
                // thousands. The direction matters: 98 against 97 passes, 97 against 98 fails.
                ASSERT_TRUE(a.r - b.r == 0 || a.r - b.r == 1) << y << " " << u << " " << v;
                ASSERT_TRUE(a.g - b.g == 0 || a.g - b.g == 1) << y << " " << u << " " << v;
                ASSERT_TRUE(a.b - b.b == 0 || a.b - b.b == 1) << y << " " << u << " " << v;
            }
}

TEST_P(ColourKernels, YuvExamplesGiveEachPathsArithmetic) {
    // One step of each width (64, 32, 16) and a scalar tail after either start column.
    constexpr std::int32_t count = 117;
    // On the widest path an even start uses 64 + 32 + 16 = 112 pixels in vector steps and leaves a
    // tail of 5. An odd start first takes one head pixel to reach a pair boundary, which leaves a
    // tail of 4.
    for (const YuvExample& e : yuvExamples) {
        const Rgb expected = vector() ? e.twoStage : e.singleShift;
        for (std::int32_t start : {0, 1}) {
            SCOPED_TRACE(::testing::Message()
                         << int{e.y} << " " << int{e.u} << " " << int{e.v} << " start " << start);
            const std::vector<std::uint8_t> luma(count, e.y);
            const std::vector<std::uint8_t> u(count, e.u);
            const std::vector<std::uint8_t> v(count, e.v);
            // 117 / 2 + 2 = 60 groups hold 120 pixels, enough for the 118 columns that a row
            // starting at column 1 reaches into.
            std::vector<std::uint8_t> yuyv(4 * (count / 2 + 2));
            for (std::size_t i = 0; i < yuyv.size(); i += 4) {
                yuyv[i] = yuyv[i + 2] = e.y;
                yuyv[i + 1] = e.u;
                yuyv[i + 3] = e.v;
            }
            // Column 1 has its own luma at byte 2 of group 0, so the pointer moves with the start.
            // The planar pointers can stay where they are, because all samples of a plane are
            // equal here.
            const std::uint8_t* yuyvFirst = yuyv.data() + 2 * start;

            std::vector<std::uint16_t> out565(count);
            std::vector<std::uint8_t> out323(count);
            std::vector<std::uint32_t> outXrgb(count);
            yuv420RowTo565(luma.data(), u.data(), v.data(), out565.data(), count, start);
            EXPECT_EQ(std::vector<std::uint16_t>(count, pack565(expected)), out565);
            yuv420RowToXrgb(luma.data(), u.data(), v.data(), outXrgb.data(), count, start);
            EXPECT_EQ(std::vector<std::uint32_t>(count, packXrgb(expected)), outXrgb);
            yuv420RowTo565And323(luma.data(), u.data(), v.data(), out565.data(), out323.data(),
                                 count, start);
            EXPECT_EQ(std::vector<std::uint16_t>(count, pack565(expected)), out565);
            EXPECT_EQ(std::vector<std::uint8_t>(count, pack323(expected)), out323);

            yuyvRowTo565(yuyvFirst, out565.data(), count, start);
            EXPECT_EQ(std::vector<std::uint16_t>(count, pack565(expected)), out565);
            yuyvRowTo565And323(yuyvFirst, out565.data(), out323.data(), count, start);
            EXPECT_EQ(std::vector<std::uint16_t>(count, pack565(expected)), out565);
            EXPECT_EQ(std::vector<std::uint8_t>(count, pack323(expected)), out323);
            yuyvRowToXrgb(yuyvFirst, outXrgb.data(), count, start);
            EXPECT_EQ(std::vector<std::uint32_t>(count, packXrgb(e.twoStage)), outXrgb);
        }
    }
    // The packed forms of the examples.
    EXPECT_EQ(0xFFFF, pack565({255, 255, 255}));
    EXPECT_EQ(0xFF, pack323({255, 255, 255}));
    // 565 keeps the top 5, 6 and 5 bits of the channels, 323 the 3, 2 and 3 bits below them. 98
    // and 97 both give 12, 24 and 12, hence the same word; their low bits are 2, 2, 2 and 1, 1, 1,
    // which pack to 0x52 and 0x29.
    EXPECT_EQ(0x630C, pack565({98, 98, 98}));
    EXPECT_EQ(0x630C, pack565({97, 97, 97}));
    EXPECT_EQ(0x52, pack323({98, 98, 98}));
    EXPECT_EQ(0x29, pack323({97, 97, 97}));
    // A blue of 1 lies below the five bits that 565 stores, so it is absent from the word and
    // shows up in the residual: 3 << 3 | 1 = 0x19.
    EXPECT_EQ(0x07E0, pack565({0, 255, 1}));
    EXPECT_EQ(0x19, pack323({0, 255, 1}));
    EXPECT_EQ(0x18, pack323({0, 255, 0}));
}

// Every luma value with every chroma pair, through both forms of the clamp the vector paths use
// (saturation for the 565 and 323 stores, byte packing for XRGB): a wrong bound at one edge of
// the channel range shows up only for a few values. The scalar rows are the per-pixel
// arithmetic itself. Each chroma pair's expected row is worked out once for every vector path
// the processor has: the reference, not the kernels, is most of the time this takes.
TEST(ColourKernelPaths, EveryYuvValueGivesTheTwoStageArithmetic) {
    // The paths are collected here instead of through the fixture's parameter, so that all of them
    // can be held against one expected row.
    std::vector<Path> paths;
    for (Path path : {Path::Sse2, Path::Avx2, Path::Avx512})
        if (ForcedPath::available(path))
            paths.push_back(path);
    if (paths.empty())
        GTEST_SKIP() << "the processor has no vector path";
    // The position in the row equals the luma value, so the index reported for a mismatch is the Y
    // that caused it.
    constexpr std::int32_t count = 256;
    std::vector<std::uint8_t> luma(count);
    for (std::int32_t y = 0; y < count; ++y)
        luma[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(y);
    // One chroma sample serves two pixels, hence half the count; a YUYV row takes 2 bytes per
    // pixel.
    std::vector<std::uint8_t> u(count / 2), v(count / 2), yuyv(2 * count);
    std::vector<std::uint16_t> expected565(count), out565(count);
    std::vector<std::uint8_t> expected323(count), out323(count);
    std::vector<std::uint32_t> expectedXrgb(count), outXrgb(count);
    // Comparing whole vectors first keeps the passing case quick, and the search for the pixel
    // starts after a mismatch. FAIL returns from this lambda alone, so the loops below have to ask
    // HasFailure to stop.
    auto check = [&](Path path, const char* kernel, int cu, int cv) {
        if (out565 == expected565 && out323 == expected323 && outXrgb == expectedXrgb)
            return;
        for (std::size_t y = 0; y < luma.size(); ++y)
            if (out565[y] != expected565[y] || out323[y] != expected323[y] ||
                outXrgb[y] != expectedXrgb[y])
                FAIL() << test::pathName(path) << " " << kernel << ": Y " << y << ", U " << cu
                       << ", V " << cv << ": 565 " << out565[y] << ", 323 " << int{out323[y]}
                       << ", XRGB " << outXrgb[y];
    };
    // The paths share the output rows: one that wrote nothing must not pass on the row the path
    // before it wrote.
    auto clearOutputs = [&] {
        // Refilled before each pair of kernel calls and not just once per path, since the 4:2:0
        // and the YUYV kernels share these rows as well.
        std::fill(out565.begin(), out565.end(), std::uint16_t{0x5A5A});
        std::fill(out323.begin(), out323.end(), std::uint8_t{0x5A});
        std::fill(outXrgb.begin(), outXrgb.end(), 0x5A5A5A5Au);
    };
    // 65536 chroma pairs with 256 luma values each cover all 16777216 inputs.
    for (int cu = 0; cu < 256; ++cu) {
        for (int cv = 0; cv < 256; ++cv) {
            std::fill(u.begin(), u.end(), static_cast<std::uint8_t>(cu));
            std::fill(v.begin(), v.end(), static_cast<std::uint8_t>(cv));
            for (std::size_t y = 0; y < luma.size(); ++y) {
                const Rgb rgb = yuvToRgbTwoStage(static_cast<int>(y), cu, cv);
                expected565[y] = pack565(rgb);
                expected323[y] = pack323(rgb);
                expectedXrgb[y] = packXrgb(rgb);
                yuyv[2 * y] = luma[y];
                // Pixel y owns bytes 2y and 2y + 1. The second is U for the even pixel of a pair
                // and V for the odd one, so pixels 0 and 1 give Y0, U, Y1, V.
                yuyv[2 * y + 1] = static_cast<std::uint8_t>((y & 1) ? cv : cu);
            }
            for (Path path : paths) {
                // Lives for one turn of the loop, so one path's object is gone before the next
                // path is forced.
                const ForcedPath forced(path);
                clearOutputs();
                yuv420RowTo565And323(luma.data(), u.data(), v.data(), out565.data(), out323.data(),
                                     count, 0);
                yuv420RowToXrgb(luma.data(), u.data(), v.data(), outXrgb.data(), count, 0);
                check(path, "4:2:0", cu, cv);
                clearOutputs();
                yuyvRowTo565And323(yuyv.data(), out565.data(), out323.data(), count, 0);
                yuyvRowToXrgb(yuyv.data(), outXrgb.data(), count, 0);
                check(path, "YUYV", cu, cv);
                // One wrong bound can fail for many chroma pairs; leaving at the first keeps the
                // report readable.
                if (::testing::Test::HasFailure())
                    return;
            }
        }
    }
}

TEST_P(ColourKernels, Yuv420RowsMatchThePerPixelReference) {
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t start) {
        // The planes are made from column 0, so that the reference can use absolute columns.
        // (width + 1) / 2 chroma samples also cover a last pixel without a partner.
        const std::int32_t width = start + count;
        const auto luma = test::randomBytes(random, static_cast<std::size_t>(width));
        const auto u = test::randomBytes(random, static_cast<std::size_t>(width + 1) / 2);
        const auto v = test::randomBytes(random, static_cast<std::size_t>(width + 1) / 2);
        // Only the bytes the row uses, each plane ending at a guard page.
        const std::size_t firstChroma = static_cast<std::size_t>(start / 2);
        // Start 3 with count 4 covers columns 3 to 6: chroma begins at sample 3 / 2 = 1 and takes
        // 6 / 2 + 1 - 1 = 3 samples. Count 0 needs its own case because at start 0 the formula
        // would ask for one sample of an empty plane.
        const std::size_t chromaCount =
            count == 0 ? 0 : static_cast<std::size_t>((width - 1) / 2 + 1) - firstChroma;
        const Guarded<std::uint8_t> gLuma(
            std::vector<std::uint8_t>(luma.begin() + start, luma.end()));
        const Guarded<std::uint8_t> gU(std::vector<std::uint8_t>(
            u.begin() + static_cast<std::ptrdiff_t>(firstChroma),
            u.begin() + static_cast<std::ptrdiff_t>(firstChroma + chromaCount)));
        const Guarded<std::uint8_t> gV(std::vector<std::uint8_t>(
            v.begin() + static_cast<std::ptrdiff_t>(firstChroma),
            v.begin() + static_cast<std::ptrdiff_t>(firstChroma + chromaCount)));

        std::vector<std::uint16_t> expected565;
        std::vector<std::uint8_t> expected323;
        std::vector<std::uint32_t> expectedXrgb;
        // The reference indexes the full planes by absolute column, whereas the kernels get
        // pointers to the first samples used, with start beside them to tell whether the row opens
        // in the middle of a pair.
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t c = start + k;
            const Rgb rgb = vector() ? yuvToRgbTwoStage(luma[c], u[c / 2], v[c / 2])
                                     : yuvToRgbSingleShift(luma[c], u[c / 2], v[c / 2]);
            expected565.push_back(pack565(rgb));
            expected323.push_back(pack323(rgb));
            expectedXrgb.push_back(packXrgb(rgb));
        }

        Guarded<std::uint16_t> out565(static_cast<std::size_t>(count));
        Guarded<std::uint8_t> out323(static_cast<std::size_t>(count));
        Guarded<std::uint32_t> outXrgb(static_cast<std::size_t>(count));
        yuv420RowTo565(gLuma.data(), gU.data(), gV.data(), out565.data(), count, start);
        EXPECT_EQ(expected565, out565.values());
        yuv420RowToXrgb(gLuma.data(), gU.data(), gV.data(), outXrgb.data(), count, start);
        EXPECT_EQ(expectedXrgb, outXrgb.values());
        // A row of its own, so the values that yuv420RowTo565 left in out565 cannot stand in for
        // missing writes.
        Guarded<std::uint16_t> both565(static_cast<std::size_t>(count));
        yuv420RowTo565And323(gLuma.data(), gU.data(), gV.data(), both565.data(), out323.data(),
                             count, start);
        EXPECT_EQ(expected565, both565.values());
        EXPECT_EQ(expected323, out323.values());
    });
}

TEST_P(ColourKernels, YuyvRowsMatchThePerPixelReference) {
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t start) {
        // Rounded up to whole groups: start 3 with count 4 ends at column 6 and needs (7 + 1) / 2
        // = 4 groups, 16 bytes.
        const std::int32_t groups = (start + count + 1) / 2;
        const auto row = test::randomBytes(random, static_cast<std::size_t>(4 * groups));
        // From the first pixel's group to the last pixel's group, ending at a guard page.
        const Guarded<std::uint8_t> source = guardedGroups(row, yuyvGroupsOf(start, count));
        // The guarded copy already begins at the first pixel's group, so just the parity of start
        // is left to add: an odd start enters at byte 2, the group's second luma.
        const std::uint8_t* first = source.data() + 2 * (start & 1);

        std::vector<std::uint16_t> expected565;
        std::vector<std::uint8_t> expected323;
        std::vector<std::uint32_t> expectedXrgb;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t c = start + k;
            const std::uint8_t* group = row.data() + 4 * (c / 2);
            // Both pixels of a pair share U and V from bytes 1 and 3; the luma is byte 0 for an
            // even column and byte 2 for an odd one.
            const int y = group[(c & 1) ? 2 : 0];
            const Rgb rgb = vector() ? yuvToRgbTwoStage(y, group[1], group[3])
                                     : yuvToRgbSingleShift(y, group[1], group[3]);
            expected565.push_back(pack565(rgb));
            expected323.push_back(pack323(rgb));
            expectedXrgb.push_back(packXrgb(yuvToRgbTwoStage(y, group[1], group[3])));
        }

        Guarded<std::uint16_t> out565(static_cast<std::size_t>(count));
        Guarded<std::uint8_t> out323(static_cast<std::size_t>(count));
        Guarded<std::uint32_t> outXrgb(static_cast<std::size_t>(count));
        yuyvRowTo565(first, out565.data(), count, start);
        EXPECT_EQ(expected565, out565.values());
        Guarded<std::uint16_t> both565(static_cast<std::size_t>(count));
        yuyvRowTo565And323(first, both565.data(), out323.data(), count, start);
        EXPECT_EQ(expected565, both565.values());
        EXPECT_EQ(expected323, out323.values());
        yuyvRowToXrgb(first, outXrgb.data(), count, start);
        EXPECT_EQ(expectedXrgb, outXrgb.values());
    });
}

TEST_P(ColourKernels, PackedRgbRowsMatchThePerPixelReference) {
    struct Layout {
        bool redFirst;
        std::int32_t extraBytes;
    };
    // These give steps of 3, 4, 4, 3 and 5 bytes. Green is byte 1 in all of them, and the extra
    // bytes are random too, so a kernel that mixed them into a colour would be noticed.
    const Layout layouts[] = {{false, 0}, {false, 1}, {true, 1}, {true, 0}, {true, 2}};
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t) {
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(::testing::Message()
                         << (layout.redFirst ? "RGB" : "BGR") << " + " << layout.extraBytes);
            const std::int32_t step = 3 + layout.extraBytes;
            const Guarded<std::uint8_t> source(
                test::randomBytes(random, static_cast<std::size_t>(step * count)));
            std::vector<std::uint16_t> expected565;
            std::vector<std::uint8_t> expected323;
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint8_t* p = source.data() + step * i;
                const Rgb c = layout.redFirst ? Rgb{p[0], p[1], p[2]} : Rgb{p[2], p[1], p[0]};
                expected565.push_back(pack565(c));
                expected323.push_back(pack323(c));
            }
            Guarded<std::uint16_t> out565(static_cast<std::size_t>(count));
            Guarded<std::uint16_t> both565(static_cast<std::size_t>(count));
            Guarded<std::uint8_t> out323(static_cast<std::size_t>(count));
            // The kernels named bgr take red from the first byte. Those named rgb take it from the
            // third, where a little-endian word with red in bits 16-23 stores it.
            if (layout.redFirst) {
                bgrRowTo565(source.data(), layout.extraBytes, out565.data(), count);
                bgrRowTo565And323(source.data(), layout.extraBytes, both565.data(), out323.data(),
                                  count);
            } else {
                rgbRowTo565(source.data(), layout.extraBytes, out565.data(), count);
                rgbRowTo565And323(source.data(), layout.extraBytes, both565.data(), out323.data(),
                                  count);
            }
            EXPECT_EQ(expected565, out565.values());
            EXPECT_EQ(expected565, both565.values());
            EXPECT_EQ(expected323, out323.values());
        }
    });
}

// The device formats most frames go to, from 32-bit pixels.
TEST_P(ColourKernels, DeviceFormatRowsMatchThePerPixelReference) {
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t) {
        const auto bytes = test::randomBytes(random, static_cast<std::size_t>(4 * count));
        const Guarded<std::uint8_t> source(bytes);
        std::vector<std::uint8_t> expected24;
        std::vector<std::uint8_t> expected30;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = bytes.data() + 4 * i;
            // The 24-bit form is the pixel's first three bytes in the same order; the fourth is
            // dropped.
            expected24.insert(expected24.end(), p, p + 3);
            // Repeating the top two bits below the value stretches 0 to 255 onto 0 to 1023: 128
            // becomes 512 + 2 = 514, and 255 becomes 1020 + 3 = 1023.
            const auto widen = [](std::uint32_t x) { return x << 2 | x >> 6; };
            const std::uint32_t word = widen(p[2]) << 20 | widen(p[1]) << 10 | widen(p[0]);
            // Taken apart from the low byte up, so the expected bytes are little-endian whatever
            // the host's order.
            for (int b = 0; b < 4; ++b)
                expected30.push_back(static_cast<std::uint8_t>(word >> (8 * b)));
        }
        Guarded<std::uint8_t> out24(static_cast<std::size_t>(3 * count));
        Guarded<std::uint8_t> out30(static_cast<std::size_t>(4 * count));
        xrgbRowToRgb24(source.data(), out24.data(), count);
        xrgbRowToRgb30(source.data(), out30.data(), count);
        EXPECT_EQ(expected24, out24.values());
        EXPECT_EQ(expected30, out30.values());
    });
}

// The nearest-sample row of the scaled copy: columns in any order, repeated, at both ends of the
// source row.
TEST_P(ColourKernels, SampledRowsTakeTheNamedPixels) {
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t start) {
        // The source has 1 to 100 pixels, independent of count, so long outputs must repeat
        // columns; with start 0 they all name column 0.
        const std::int32_t width = start + 1;
        const auto bytes = test::randomBytes(random, static_cast<std::size_t>(4 * width));
        const Guarded<std::uint8_t> row(bytes);
        std::vector<std::int32_t> columns(static_cast<std::size_t>(count));
        std::vector<std::uint8_t> expected;
        for (std::int32_t i = 0; i < count; ++i) {
            // Entries 0, 3, 6 and so on name the last pixel, whose bytes end at the guard page, so
            // a load of more than 4 bytes from its address faults.
            const std::int32_t c =
                i % 3 == 0 ? width - 1 : static_cast<std::int32_t>(random() % width);
            columns[static_cast<std::size_t>(i)] = c;
            expected.insert(expected.end(), bytes.begin() + 4 * c, bytes.begin() + 4 * c + 4);
        }
        Guarded<std::uint8_t> out(static_cast<std::size_t>(4 * count));
        samplePixels32(row.data(), columns.data(), out.data(), count);
        EXPECT_EQ(expected, out.values());
    });
}

// Three guarded planes of count samples.
struct GuardedPlanes {
    // Signed 16-bit samples, because the difference of two 10-bit channels runs from -1023 to
    // 1023.
    Guarded<std::int16_t> luma;
    Guarded<std::int16_t> red;
    Guarded<std::int16_t> blue;

    explicit GuardedPlanes(std::int32_t count)
        : luma(static_cast<std::size_t>(count)), red(static_cast<std::size_t>(count)),
          blue(static_cast<std::size_t>(count)) {}
    // The pointers stay at column 0 and startColumn travels beside them for the kernel to add, so
    // samples() has to be given the same column.
    RctPlaneRows rows(std::int32_t startColumn = 0) {
        return {luma.data(), red.data(), blue.data(), startColumn};
    }
    // Samples startColumn to startColumn + count - 1.
    std::vector<RctSample> samples(std::int32_t count, std::int32_t startColumn = 0) const {
        std::vector<RctSample> result;
        for (std::int32_t i = startColumn; i < startColumn + count; ++i)
            result.push_back({luma.data()[i], red.data()[i], blue.data()[i]});
        return result;
    }
};

// The samples go to the columns from the start column on; the last one ends right before the
// guard page, so a step that writes past its row's end faults.
TEST_P(ColourKernels, ForwardTransformRowsMatchThePerPixelReference) {
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t start) {
        const auto bytes = test::randomBytes(random, static_cast<std::size_t>(4 * count));
        // One random block serves both layouts: its first 3 * count bytes form the 24-bit row, and
        // the whole of it forms the 32-bit words.
        const Guarded<std::uint8_t> rgb24(
            std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3 * count));
        std::vector<std::uint32_t> words(static_cast<std::size_t>(count));
        if (count > 0)
            std::memcpy(words.data(), bytes.data(), bytes.size());
        const Guarded<std::uint32_t> source(words);

        std::vector<RctSample> expected24, expectedXrgb, expectedXbgr, expected30;
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t* p = bytes.data() + 3 * i;
            // The 24-bit row stores blue first, so red is p[2].
            expected24.push_back(rctForward(p[2], p[1], p[0]));
            // The same words are read as XRGB, XBGR and 10-bit pixels in turn, each unpacked by
            // its own pixel type to give the reference.
            const Rgb x = PixTypeXrgbBase::toRgb(words[static_cast<std::size_t>(i)]);
            expectedXrgb.push_back(rctForward(x.r, x.g, x.b));
            const Rgb b = PixTypeXbgrBase::toRgb(words[static_cast<std::size_t>(i)]);
            expectedXbgr.push_back(rctForward(b.r, b.g, b.b));
            const auto w = PixTypeRgb30Base::toChannels10({words[static_cast<std::size_t>(i)]});
            expected30.push_back(rctForward(w.r, w.g, w.b));
        }
        const std::int32_t width = start + count;
        // Each kernel gets its own set of planes, so one that writes nothing cannot pass on
        // another's samples.
        GuardedPlanes planes24(width), planesXrgb(width), planesXbgr(width), planes30(width);
        rgb24RowToRct(rgb24.data(), planes24.rows(start), count);
        xrgbRowToRct(source.data(), planesXrgb.rows(start), count);
        xbgrRowToRct(source.data(), planesXbgr.rows(start), count);
        rgb30RowToRct(source.data(), planes30.rows(start), count);
        EXPECT_EQ(expected24, planes24.samples(count, start));
        EXPECT_EQ(expectedXrgb, planesXrgb.samples(count, start));
        EXPECT_EQ(expectedXbgr, planesXbgr.samples(count, start));
        EXPECT_EQ(expected30, planes30.samples(count, start));

        // Back into 10-bit pixels: the 10-bit transform is lossless, bits 30 and 31 end 0.
        Guarded<std::uint32_t> back(static_cast<std::size_t>(count));
        // Feeds the forward kernel's output to the inverse, so the two have to agree on the start
        // column as well as on the arithmetic. The mask below is needed because the random words
        // may have bits 30 and 31 set.
        rctRowToRgb30({planes30.luma.data(), planes30.red.data(), planes30.blue.data(), start},
                      back.data(), count);
        for (std::int32_t i = 0; i < count; ++i)
            ASSERT_EQ(words[static_cast<std::size_t>(i)] & 0x3FFFFFFF, back.data()[i]);
    });
}

TEST_P(ColourKernels, DirectYuvTransformRowsMatchThePerPixelReference) {
    // Goes from YUV straight to the samples, without clamped RGB in between, which is the result
    // expected of both kernels here.
    auto direct = [](int y, int u, int v) {
        return RctSample{yuvToRctLuma(y, u, v), yuvToRctRedDifference(u, v),
                         yuvToRctBlueDifference(u, v)};
    };
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t start) {
        const std::int32_t groups = (start + count + 1) / 2;
        const auto row = test::randomBytes(random, static_cast<std::size_t>(4 * groups));
        const YuyvGroups held = yuyvGroupsOf(start, count);
        const Guarded<std::uint8_t> yuyv = guardedGroups(row, held);
        // The same pixels as planes: luma of each column, chroma of each pair.
        std::vector<std::uint8_t> luma, u, v;
        for (std::int32_t c = start; c < start + count; ++c)
            luma.push_back(row[static_cast<std::size_t>(4 * (c / 2) + ((c & 1) ? 2 : 0))]);
        // Takes one U and one V per group. For start 3 and count 4 the offsets 4, 8 and 12 give
        // three samples of each, the first shared by columns 2 and 3.
        for (std::size_t g = held.first; g < held.end; g += 4) {
            u.push_back(row[g + 1]);
            v.push_back(row[g + 3]);
        }
        const Guarded<std::uint8_t> gLuma(luma), gU(u), gV(v);

        std::vector<RctSample> expected;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t c = start + k;
            const std::uint8_t* group = row.data() + 4 * (c / 2);
            expected.push_back(direct(group[(c & 1) ? 2 : 0], group[1], group[3]));
        }
        GuardedPlanes fromYuyv(count), from420(count);
        // Unlike yuyvRowTo565, this kernel takes a pointer to the first pixel's group and finds
        // the pixel within it from start.
        yuyvRowToRct(yuyv.data(), start, fromYuyv.rows(), count);
        yuv420RowToRct(gLuma.data(), gU.data(), gV.data(), start, from420.rows(), count);
        EXPECT_EQ(expected, fromYuyv.samples(count));
        EXPECT_EQ(expected, from420.samples(count));
    });
}

TEST_P(ColourKernels, TransformExamples) {
    // Direct YUV: (81, 90, 240) differs from the transform of its clamped RGB (254, 0, 0).
    struct Case {
        std::uint8_t y, u, v;
        RctSample samples;
    };
    // Nothing is clamped on the direct route, so luma can fall below 0, as -59 does in the second
    // case.
    const Case cases[] = {
        {81, 90, 240, {63, 254, -1}},
        {0, 0, 255, {-59, 255, -206}},
        {255, 255, 0, {255, -255, 201}},
    };
    // Luma is (254 + 2 * 0 + 0) / 4 rounded down, and the differences are taken against green: 254
    // - 0 and 0 - 0. For the same colour the direct route ends in -1.
    EXPECT_EQ((RctSample{63, 254, 0}), rctForward(254, 0, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << int{c.y} << " " << int{c.u} << " " << int{c.v});
        // 20 pixels from an odd column: a head pixel, vector steps and a tail.
        constexpr std::int32_t count = 20;
        // Columns 1 to 20 lie in groups 0 to 10, hence 11 groups and 11 chroma samples. The luma
        // plane needs just the 20 pixels, as its pointer names the first of them.
        std::vector<std::uint8_t> yuyv(4 * 11);
        for (std::size_t i = 0; i < yuyv.size(); i += 4) {
            yuyv[i] = yuyv[i + 2] = c.y;
            yuyv[i + 1] = c.u;
            yuyv[i + 3] = c.v;
        }
        const std::vector<std::uint8_t> luma(count, c.y), u(11, c.u), v(11, c.v);
        // Three planes of 24 samples, filled with 7. The rows start at column 2 and take 20
        // samples, so columns 0, 1, 22 and 23 must still hold 7 afterwards, which shows up writes
        // on either side of the row.
        std::vector<std::int16_t> planes(3 * 24, 7);
        const RctPlaneRows rows{planes.data(), planes.data() + 24, planes.data() + 48, 2};
        for (int kernel = 0; kernel < 2; ++kernel) {
            if (kernel == 0)
                yuyvRowToRct(yuyv.data(), 1, rows, count);
            else
                yuv420RowToRct(luma.data(), u.data(), v.data(), 1, rows, count);
            for (std::int32_t i = 0; i < 24; ++i) {
                const bool inside = i >= 2 && i < 2 + count;
                const RctSample s{planes[static_cast<std::size_t>(i)],
                                  planes[static_cast<std::size_t>(24 + i)],
                                  planes[static_cast<std::size_t>(48 + i)]};
                ASSERT_EQ(inside ? c.samples : (RctSample{7, 7, 7}), s) << "sample " << i;
            }
        }
    }

    // "NM30" keeps 10-bit precision both ways.
    const std::uint32_t red30 = 1023u << 20;
    // Full 10-bit red gives a luma of 1023 / 4 = 255, rounded down, and a red difference of 1023,
    // four times what 8-bit channels reach.
    std::int16_t samples[3] = {};
    rgb30RowToRct(&red30, {&samples[0], &samples[1], &samples[2], 0}, 1);
    EXPECT_EQ((RctSample{255, 1023, 0}), (RctSample{samples[0], samples[1], samples[2]}));
    // Starts with all bits set, so the comparison also shows that bits 30 and 31 are cleared.
    std::uint32_t back = 0xFFFFFFFF;
    rctRowToRgb30({&samples[0], &samples[1], &samples[2], 0}, &back, 1);
    EXPECT_EQ(red30, back);
    // Out-of-range samples clamp to 0 to 1023.
    const std::int16_t wild[3] = {2000, 1500, -1500};
    rctRowToRgb30({&wild[0], &wild[1], &wild[2], 0}, &back, 1);
    EXPECT_EQ(1023u << 20 | 1023u << 10 | 500u, back);
}

// Any 16-bit samples, also those no forward transform makes (sums that wrap, channels far out of
// range), clamp as the per-pixel inverse clamps them.
TEST_P(ColourKernels, InverseTransformRowsClampAnySamples) {
    forRandomRows([&](std::mt19937& random, std::int32_t count, std::int32_t start) {
        GuardedPlanes planes(start + count);
        for (auto* plane : {planes.luma.data(), planes.red.data(), planes.blue.data()})
            for (std::int32_t i = 0; i < start + count; ++i)
                plane[i] = static_cast<std::int16_t>(i % 5 == 0 ? random() % 2048 - 512 : random());
        std::vector<std::uint32_t> expected;
        for (std::int32_t i = start; i < start + count; ++i) {
            // 1023 is the upper bound of the reference's clamp, so each channel fits its 10 bits
            // and the three can be joined without masks.
            const RctChannels c = rctInverse(
                {planes.luma.data()[i], planes.red.data()[i], planes.blue.data()[i]}, 1023);
            expected.push_back(static_cast<std::uint32_t>(c.r) << 20 |
                               static_cast<std::uint32_t>(c.g) << 10 |
                               static_cast<std::uint32_t>(c.b));
        }
        Guarded<std::uint32_t> out(static_cast<std::size_t>(count));
        rctRowToRgb30({planes.luma.data(), planes.red.data(), planes.blue.data(), start},
                      out.data(), count);
        EXPECT_EQ(expected, out.values());
    });
}

TEST_P(ColourKernels, YuyvTransformUsesAlignedAndUnalignedRowsAlike) {
    std::mt19937 random(77);
    // 144 bytes are 36 groups, or 72 pixels. Starts 2 and 3 begin at group 1, 4 bytes past a
    // 16-byte boundary, so an unaligned source is tried as well.
    alignas(16) std::uint8_t source[16 * 8 + 16];
    for (auto& b : source)
        b = static_cast<std::uint8_t>(random());
    // Rows of 72 samples are 144 bytes, a multiple of 16, so all three start aligned. Rows of 73
    // samples lie 146 bytes apart, so at most one of those three can fall on a 16-byte boundary.
    alignas(16) std::int16_t aligned[3][72] = {};
    std::int16_t unaligned[3][73] = {};
    for (std::int32_t start : {0, 1, 2, 3}) {
        SCOPED_TRACE(start);
        const std::uint8_t* groups = source + 4 * (start / 2);
        // Shortened by start, so that the last column written is at most 8 + 64 - 1 = 71, the end
        // of an aligned row.
        const std::int32_t count = 64 - start;
        // The aligned rows line up after the odd head pixel.
        const std::int32_t column = (start & 1) ? 7 : 8;
        yuyvRowToRct(groups, start, {aligned[0], aligned[1], aligned[2], column}, count);
        yuyvRowToRct(groups, start, {unaligned[0] + 1, unaligned[1] + 1, unaligned[2] + 1, column},
                     count);
        for (int p = 0; p < 3; ++p)
            for (std::int32_t i = 0; i < count; ++i)
                ASSERT_EQ(aligned[p][column + i], unaligned[p][column + 1 + i]);
    }
}

} // namespace
} // namespace vx::sys::pixel
