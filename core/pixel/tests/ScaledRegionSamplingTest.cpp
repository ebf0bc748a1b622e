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

// Each pixel sampled is the pixel its column names, on every path, for the tables a scaled copy
// builds (down, up, mirrored, past the end of a narrow row) and for tables in no order at all.
// The row fills its allocation exactly, so that a read past either end is caught by the address
// sanitizer.
TEST(ScaledRegionSampling, EverySampleIsTheNamedPixelOnEveryPath) {
    std::mt19937 random(11);
    struct Case {
        std::int32_t rowWidth;
        double scale; // 0: random columns
        std::int32_t count;
    };
    const Case cases[] = {
        {5, 0.5, 9},           {15, 1.0, 15},     {16, 2.0, 8},      {17, 0.75, 23},
        {40, 1.5, 27},         {3840, 2.0, 1920}, {1280, 0.5, 2561}, {1920, 1.5, 1280},
        {1280, 2.0 / 3, 1920}, {100, 3.0, 33},    {100, -1.0, 100},  {100, -1.5, 67},
        {100, -0.5, 200},      {64, 0.0, 333},
    };
    for (Path path : {Path::Scalar, Path::Sse2, Path::Avx2}) {
        if (!ForcedPath::available(path))
            continue;
        const ForcedPath forced(path);
        for (const Case& c : cases) {
            const std::vector<std::uint8_t> row = test::randomBytes(random, 4 * c.rowWidth);
            std::vector<std::int32_t> columns(c.count);
            const double offset = c.scale < 0 ? -c.scale * c.count : 0.0;
            for (std::int32_t i = 0; i < c.count; ++i)
                columns[i] = c.scale == 0.0 ? static_cast<std::int32_t>(random() % c.rowWidth)
                                            : sampleAxis(c.scale, offset, i, c.rowWidth);
            std::vector<std::uint8_t> out(4 * c.count + 4, 0xEE);
            sampleRow32(row.data(), c.rowWidth, columns.data(), out.data(), c.count);
            for (std::int32_t i = 0; i < c.count; ++i)
                ASSERT_EQ(std::memcmp(&out[4 * i], &row[4 * columns[i]], 4), 0)
                    << test::pathName(path) << " width " << c.rowWidth << " scale " << c.scale
                    << " pixel " << i;
            EXPECT_EQ(out[4 * c.count], 0xEE) << "written past the end";
        }
    }
}

} // namespace
} // namespace vx::sys
