/*
 * Checks the three-byte CVT codes in both directions. encodeCvtCodes() gathers the requests of one
 * size into one code, and CvtCode::requests() expands a code into one request for each supported
 * rate. The first two bytes hold the height and the aspect ratio, from which the width is derived,
 * so isCvtCodable() has to demand an exact ratio. The third byte holds the supported rates and the
 * preferred one.
 */
#include "core/monitor/timing/CvtCode.h"

#include <gtest/gtest.h>

#include <vector>

namespace vx::sys {
namespace {

TEST(CvtCode, EncodesOneCodePerSizeWithTheHighestRatePreferred) {
    std::uint8_t out[9] = {};
    const std::vector<CvtRequest> requests = {
        {1920, 1080, 60, 0}, {1920, 1080, 50, 0}, {1280, 720, 75, 0}, {1280, 720, 72, 0}};
    // Four requests of two sizes give two codes, the smaller size first. For 720 lines, 720 / 2 -
    // 1 = 359 = 0x167 is split into 0x67 and the upper half of 0x14. The 72 Hz request leaves no
    // trace: 0x44 means 75 Hz, supported and preferred.
    ASSERT_EQ(encodeCvtCodes(requests, out), 2);
    const std::vector<std::uint8_t> bytes(out, out + 9);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x67, 0x14, 0x44, 0x1B, 0x24, 0x38, 0, 0, 0}));

    CvtCode second;
    std::copy(out + 3, out + 6, second.bytes);
    EXPECT_EQ(second.preferredRate(), 60);
    EXPECT_EQ(second.requests(),
              (std::vector<CvtRequest>{{1920, 1080, 50, 0}, {1920, 1080, 60, 0}}));
}

TEST(CvtCode, DecodesEverySupportedRateAndNoneForOtherAspects) {
    CvtCode code;
    code.bytes[0] = 0x1B;
    code.bytes[1] = 0x28; // 16:10
    // The low five bits are one flag for each rate, so 0x1F sets them all. The width is computed:
    // 1080 x 16 / 10 = 1728.
    code.bytes[2] = 0x1F;
    const std::vector<CvtRequest> expected = {{1728, 1080, 50, 0},
                                              {1728, 1080, 60, 0},
                                              {1728, 1080, 75, 0},
                                              {1728, 1080, 85, 0},
                                              {1728, 1080, 60, 1}};
    EXPECT_EQ(code.requests(), expected);
    // Only the two aspect bits change, from 10 to 11, and that alone empties the list.
    code.bytes[1] = 0x2C;
    EXPECT_TRUE(code.requests().empty());
}

TEST(CvtCode, AddsRatesAndRaisesThePreferredOne) {
    CvtCode code;
    code.addRate(75);
    EXPECT_EQ(code.bytes[2], 0x44);
    code.addRate(60); // lower: supported, not preferred
    EXPECT_EQ(code.bytes[2], 0x4C);
    code.addRate(85);
    EXPECT_EQ(code.bytes[2], 0x6E);
    EXPECT_EQ(code.preferredRate(), 85);
    // 72 Hz has no flag in the code, so adding it leaves the byte as it was.
    code.addRate(72);
    EXPECT_EQ(code.bytes[2], 0x6E);
}

TEST(CvtCode, CodableSizesHaveAnExactAspectAndAHeightWithinRange) {
    EXPECT_TRUE(isCvtCodable({1920, 1080, 60, 0}));
    EXPECT_TRUE(isCvtCodable({1024, 768, 60, 0}));
    EXPECT_TRUE(isCvtCodable({1680, 1050, 60, 0}));
    EXPECT_FALSE(isCvtCodable({1280, 1024, 60, 0}));
    EXPECT_FALSE(isCvtCodable({0, 0, 60, 0}));
    EXPECT_FALSE(isCvtCodable({1, 1, 60, 0}));
    EXPECT_FALSE(isCvtCodable({14564, 8193, 60, 0}));
    // The height field has 12 bits and counts pairs of lines from one, so it ends at (4095 + 1) x
    // 2 = 8192. 8190 lies just below, and 10920 is exactly 4/3 of it.
    EXPECT_TRUE(isCvtCodable({10920, 8190, 60, 0}));
}

} // namespace
} // namespace vx::sys
