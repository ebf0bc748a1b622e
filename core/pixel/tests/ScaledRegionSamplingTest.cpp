#include "core/pixel/copy/ScaledRegionSampling.h"
#include "core/pixel/copy/ScaledRegion.h"
#include "core/pixel/tests/KernelTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vx::sys {
namespace {

using test::ForcedPath;
using test::Path;

// The columns of a table sampled at `scale` from the left edge (from the right edge when the
// scale is negative), or random columns when the scale is 0; from column brokenAt on, random.
std::vector<std::int32_t> columnTable(std::mt19937& random, std::int32_t rowWidth, double scale,
                                      std::int32_t count, std::int32_t brokenAt) {
    std::vector<std::int32_t> columns(count);
    const double offset = scale < 0 ? -scale * count : 0.0;
    for (std::int32_t i = 0; i < count; ++i)
        columns[i] = scale == 0.0 || i >= brokenAt ? static_cast<std::int32_t>(random() % rowWidth)
                                                   : sampleAxis(scale, offset, i, rowWidth);
    return columns;
}

// Each pixel sampled is the pixel its column names, on every path, for the tables a scaled copy
// builds (down, up, mirrored, past the end of a narrow row, repeating for only part of the row)
// and for tables in no order at all. The row fills its allocation exactly, so that a read past
// either end is caught by the address sanitizer.
TEST(ScaledRegionSampling, EverySampleIsTheNamedPixelOnEveryPath) {
    std::mt19937 random(11);
    struct Case {
        std::int32_t rowWidth;
        double scale; // 0: random columns
        std::int32_t count;
        std::int32_t brokenAt = 1 << 30;
    };
    const Case cases[] = {
        {5, 0.5, 9},           {15, 1.0, 15},          {16, 2.0, 8},      {17, 0.75, 23},
        {40, 1.5, 27},         {3840, 2.0, 1920},      {1280, 0.5, 2561}, {1920, 1.5, 1280},
        {1280, 2.0 / 3, 1920}, {100, 3.0, 33},         {100, -1.0, 100},  {100, -1.5, 67},
        {100, -0.5, 200},      {64, 0.0, 333},         {1920, 0.5, 3840}, {20, 1.0 / 3, 60},
        {24, 1.0 / 3, 72},     {9, 0.5, 18},           {33, 2.0, 16},     {200, 0.5, 400, 101},
        {300, 1.5, 200, 77},   {300, 2.0 / 3, 450, 8}, {31, 2.0, 16},     {3839, 2.0, 1920},
    };
    for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2}) {
        if (!ForcedPath::available(path))
            continue;
        const ForcedPath forced(path);
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> row = test::randomBytes(random, 4 * c.rowWidth);
            const std::vector<std::int32_t> columns =
                columnTable(random, c.rowWidth, c.scale, c.count, c.brokenAt);
            const ColumnPeriod period = findColumnPeriod(columns.data(), c.count);
            std::vector<std::uint8_t> out(4 * c.count + 4, 0xEE);
            sampleRow32(row.data(), c.rowWidth, columns.data(), period, out.data(), c.count);
            for (std::int32_t i = 0; i < c.count; ++i)
                ASSERT_EQ(std::memcmp(&out[4 * i], &row[4 * columns[i]], 4), 0)
                    << test::pathName(path) << " width " << c.rowWidth << " scale " << c.scale
                    << " pixel " << i;
            EXPECT_EQ(out[4 * c.count], 0xEE) << "written past the end";
        }
    }
}

// The tables of the usual scales are found to repeat, so that their rows take the fast path;
// a table repeats only as far as it really does, and a table in no order not at all.
TEST(ScaledRegionSampling, FindsThePeriodOfTheUsualScales) {
    std::mt19937 random(12);
    struct Case {
        double scale;
        std::int32_t count;
        std::int32_t brokenAt;
        ColumnPeriod expected;
    };
    const Case cases[] = {
        {0.5, 3840, 3840, {1, 4, 3840, 4}},      // twice the size
        {2.0 / 3, 1920, 1920, {3, 16, 1920, 6}}, // one and a half times
        {2.0, 1920, 1920, {1, 16, 1920, 15}},    // half the size
        {1.5, 1280, 1280, {1, 12, 1280, 11}},    // two thirds
        {1.0 / 3, 100, 100, {3, 8, 96, 4}},      // three times; whole groups only
        {0.5, 3840, 1000, {1, 4, 1000, 4}},      // repeats until column 1000
        {0.5, 3840, 1003, {1, 4, 1000, 4}},      // only whole groups count
        {0.5, 15, 15, {}},                       // shorter than two periods
        {3.0, 600, 600, {}},                     // groups wider than sixteen pixels
        {0.0, 3840, 0, {}},                      // no order
    };
    for (const Case& c : cases) {
        const std::vector<std::int32_t> columns =
            columnTable(random, 8000, c.scale, c.count, c.brokenAt);
        const ColumnPeriod found = findColumnPeriod(columns.data(), c.count);
        EXPECT_EQ(found.groups, c.expected.groups) << "scale " << c.scale << " to " << c.brokenAt;
        EXPECT_EQ(found.step, c.expected.step) << "scale " << c.scale << " to " << c.brokenAt;
        EXPECT_EQ(found.count, c.expected.count) << "scale " << c.scale << " to " << c.brokenAt;
        EXPECT_EQ(found.window, c.expected.window) << "scale " << c.scale << " to " << c.brokenAt;
    }
}

} // namespace
} // namespace vx::sys
