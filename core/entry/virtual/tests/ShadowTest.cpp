/*
 * Checks that shadow copies stay inside their frame and land on the right bytes for top-down and
 * bottom-up memory. Each test fills a source with a known pattern, copies through a shadow or
 * copyRegion, then compares single bytes at offsets worked out from pitch and pixel size.
 */
#include "core/entry/virtual/Shadow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace vx::tk::posixvxm {
namespace {

using sys::geometry::RectL;

// The pattern is zero only at index 73 and every 256 bytes after it. Those indexes are odd, so the
// first byte of a four-byte pixel is never zero and a copied pixel can't pass for an untouched
// one.
std::vector<std::uint8_t> numbered(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

TEST(Shadow, RegionCopyClipsToTheFrame) {
    struct Case {
        RectL rect;
        RectL copied; // empty: nothing
    };
    // The first rectangle spans -10 to 10 on both axes, which leaves 10 by 10. The fourth keeps
    // columns 30 and 31 and rows 20 to 31. In the last, x plus width exceeds 32 bits, and still
    // nothing may be copied.
    const Case cases[] = {
        {{-10, -10, 20, 20}, {0, 0, 10, 10}},
        {{100, 100, 5, 5}, {}},
        {{-50, 0, 10, 10}, {}},
        {{30, 20, 100, 100}, {30, 20, 2, 12}},
        {{0x7FFFFFF0, 0, 0x7FFFFFFF, 5}, {}},
    };
    const sys::geometry::RectL frame{0, 0, 32, 32};
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> source = numbered(32 * 32 * 4);
        std::vector<std::uint8_t> destination(32 * 32 * 4, 0);
        copyRegion(c.rect, frame, source.data(), 128, destination.data(), 128, 4);
        for (std::int32_t y = 0; y < 32; ++y) {
            for (std::int32_t x = 0; x < 32; ++x) {
                const bool inside = x >= c.copied.x && x < c.copied.x + c.copied.width &&
                                    y >= c.copied.y && y < c.copied.y + c.copied.height;
                const std::size_t at = static_cast<std::size_t>(y * 128 + x * 4);
                EXPECT_EQ(destination[at], inside ? source[at] : 0)
                    << "rect " << c.rect << " at " << x << "," << y;
            }
        }
    }
}

TEST(Shadow, SelfContainedBottomUpShowsItsLastRowFirst) {
    SelfContainedShadow topDown(16, 8, true);
    SelfContainedShadow bottomUp(16, 8, false);
    EXPECT_EQ(topDown.pitch(), 64);
    EXPECT_EQ(bottomUp.pitch(), -64);
    EXPECT_EQ(bottomUp.bytesPerPixel(), 4);
    const std::vector<std::uint8_t> source = numbered(16 * 8 * 4);
    EXPECT_TRUE(bottomUp.copyRects({{0, 0, 16, 8}}, source.data(), 64));
    // The block is written as the host's memory is laid out; its top row is the block's last.
    EXPECT_EQ(bottomUp.pixels()[0], source[7 * 64]);
    // With a pitch of -64 this reads 448 bytes before pixels(), at the block's lowest address,
    // where the first source row was written.
    EXPECT_EQ(bottomUp.pixels()[bottomUp.pitch() * 7], source[0]);
    topDown.copyFromPrevious({2, 3, 1, 1}, source.data(), 64);
    EXPECT_EQ(topDown.pixels()[3 * 64 + 8], source[3 * 64 + 8]);
    EXPECT_EQ(topDown.pixels()[0], 0);
}

TEST(Shadow, ZeroCopyViewsTheHostBuffer) {
    std::vector<std::uint8_t> host(1920 * 4 * 4, 0x11);
    ZeroCopyShadow shadow(1920, 4, 7680, host.data());
    EXPECT_EQ(shadow.bytesPerPixel(), 4);
    // Pixel size follows from pitch over width: 5760 / 1920 is 3.
    EXPECT_EQ(ZeroCopyShadow(1920, 4, 5760, host.data()).bytesPerPixel(), 3);
    const std::vector<std::uint8_t> source(host.size(), 0x22);
    shadow.copyFromBuffer({0, 0, 1920, 4}, source.data(), 7680);
    EXPECT_TRUE(shadow.copyRects({{0, 0, 1920, 4}}, source.data(), 7680));
    for (const std::uint8_t byte : host)
        ASSERT_EQ(byte, 0x11);
    // Covers bytes 4 to 11 of row 1, so byte 12 must keep its old value.
    shadow.copyFromPrevious({1, 1, 2, 1}, source.data(), 7680);
    EXPECT_EQ(host[7680 + 4], 0x22);
    EXPECT_EQ(host[7680 + 12], 0x11);
}

TEST(Shadow, ZeroCopyWithNegativePitchWalksUpwards) {
    std::vector<std::uint8_t> host(4 * 16, 0);
    // Bottom-up host memory: display row 0 is memory row 3.
    ZeroCopyShadow shadow(4, 4, -16, host.data() + 3 * 16);
    const std::vector<std::uint8_t> source = numbered(4 * 16);
    shadow.copyFromPrevious({0, 0, 4, 1}, source.data(), 16);
    EXPECT_EQ(host[3 * 16], source[0]);
    EXPECT_EQ(host[0], 0);
}

} // namespace
} // namespace vx::tk::posixvxm
