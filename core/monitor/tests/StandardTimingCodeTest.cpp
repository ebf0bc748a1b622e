/*
 * Checks the two-byte EDID standard timing code in both directions. The low byte is width / 8 -
 * 31; the high byte holds the aspect in its top two bits and the refresh rate less 60 in the other
 * six.
 */
#include "core/monitor/modes/StandardTimingCode.h"

#include <gtest/gtest.h>

namespace vx::sys {
namespace {

TEST(StandardTimingCode, DecodesEveryAspect) {
    struct Case {
        std::uint16_t code;
        std::uint16_t width, height, refresh;
    };
    // For 0x4F3B, 0x3B gives (59 + 31) * 8 = 720, and 0x4F gives 4:3 and 15 + 60 = 75 Hz, so the
    // height is 540.
    const Case cases[] = {
        {0x8081, 1280, 1024, 60}, // 5:4
        {0x4061, 1024, 768, 60},  // 4:3
        {0x00A9, 1600, 1000, 60}, // 16:10
        {0xC0D1, 1920, 1080, 60}, // 16:9
        {0x4F3B, 720, 540, 75},   {0x0000, 248, 155, 60}, {0xFFFF, 2288, 1287, 123},
    };
    for (const Case& c : cases) {
        const StandardTimingSize size = decodeStandardTiming(c.code);
        EXPECT_EQ(size.width, c.width) << std::hex << c.code;
        EXPECT_EQ(size.height, c.height) << std::hex << c.code;
        EXPECT_EQ(size.refresh, c.refresh) << std::hex << c.code;
    }
    EXPECT_FALSE(isStandardTimingUsed(0x0101));
    EXPECT_TRUE(isStandardTimingUsed(0x0102));
}

TEST(StandardTimingCode, EncodesOnlyExactAspectsWithinTheRanges) {
    struct Case {
        std::int32_t width, height, refresh;
        std::optional<std::uint16_t> code;
    };
    // 1366 is not a multiple of 8. Widths run from 248 to 2288, since 240 would need the byte -1
    // and 2296 would need 256.
    const Case cases[] = {
        {1280, 1024, 60, 0x8081},        {1024, 768, 60, 0x4061},
        {1920, 1080, 60, 0xC0D1},        {1680, 1050, 60, 0x00B3},
        {1366, 768, 60, std::nullopt},   {1280, 1024, 59, std::nullopt},
        {1280, 1024, 124, std::nullopt}, {1280, 1024, 123, 0xBF81},
        {240, 180, 60, std::nullopt},    {248, 186, 60, 0x4000},
        {2296, 1722, 60, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeStandardTiming(c.width, c.height, c.refresh), c.code)
            << c.width << "x" << c.height << "@" << c.refresh;
}

TEST(StandardTimingCode, WritesEncodableRequestsInOrder) {
    std::uint8_t slots[8] = {};
    const std::vector<CvtRequest> requests = {
        {1366, 768, 60, 0}, {1280, 1024, 60, 0}, {1024, 768, 60, 0}};
    // The unencodable 1366x768 takes no slot and is not counted, so the next request moves up.
    // Codes are stored low byte first: 0x8081 becomes 0x81, 0x80.
    EXPECT_EQ(writeStandardTimings(requests, slots), 2);
    const std::uint8_t expected[8] = {0x81, 0x80, 0x61, 0x40, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(slots, slots + 8),
              std::vector<std::uint8_t>(expected, expected + 8));
}

} // namespace
} // namespace vx::sys
